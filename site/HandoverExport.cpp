#include "HandoverExport.h"

#include "NamedControls.h"
#include "SiteFont.h"

#include "fleet/HandoverPage.h"
#include "text/FileBytes.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

namespace {

// Dots per inch of the PDF: fine enough for the bars and small print.
constexpr int kPdfResolution = 300;
constexpr qreal kPagePointSize = 9;

}  // namespace

ExportFormat exportFormatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) return ExportFormat::Html;
    if (suffix == QLatin1String("pdf")) return ExportFormat::Pdf;
    return ExportFormat::Csv;
}

QString exportFilter()
{
    return QStringLiteral("CSV 文件 (*.csv);;交接报告网页 (*.html *.htm);;交接报告 PDF (*.pdf);;"
                          "所有文件 (*)");
}

std::unique_ptr<QTextDocument> handoverDocument(const std::string& qtPage)
{
    auto document = std::make_unique<QTextDocument>();
    // The faces the window names, so a PDF made on Windows and one made on Linux look alike.
    QFont font = siteFont(QFont());
    font.setPointSizeF(kPagePointSize);
    document->setDefaultFont(font);
    document->setHtml(fromUtf8(qtPage));
    return document;
}

QByteArray handoverPdf(const std::string& qtPage, const QString& title)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // QTextDocument::print keeps a margin of 2 cm of its own (and puts the page numbers in it).
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(),
                                         QPageLayout::Millimeter));
        writer.setResolution(kPdfResolution);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("CallbackSetup"));
        handoverDocument(qtPage)->print(&writer);
    }
    return bytes;
}

ExportedReport exportedReport(const QString& reportPath, const QString& target, const QString& title)
{
    const ExportFormat format = exportFormatOf(target);
    if (format == ExportFormat::Csv) {
        std::optional<std::string> bytes = text::readFileBytes(text::pathFromUtf8(reportPath.toStdString()));
        if (!bytes) return {std::nullopt, QStringLiteral("无法读取报告 %1").arg(reportPath)};
        return {std::move(bytes), {}};
    }
    return handoverExport({reportPath.toStdString()}, format, title);
}

ExportedReport handoverExport(const std::vector<std::string>& reportPaths, ExportFormat format, const QString& title)
{
    const fleet::HandoverReports read = fleet::readHandoverReports(reportPaths);
    if (read.failedPath) {
        const QString where = read.error.line > 0 ? QStringLiteral("第 %1 行有误").arg(read.error.line)
                                                  : QStringLiteral("无法打开");
        return {std::nullopt, QStringLiteral("无法读取报告 %1（%2）- 检查文件是否存在、是否为本程序生成的报告")
                                  .arg(fromUtf8(*read.failedPath), where)};
    }
    const fleet::HandoverFacts facts = fleet::handoverFactsNow(title.toStdString(), reportPaths);
    if (format != ExportFormat::Pdf) return {fleet::handoverPage(read.rows, facts, fleet::Language::Chinese), {}};
    const std::string qtPage =
        fleet::handoverPage(read.rows, facts, fleet::Language::Chinese, fleet::PageReader::QtRichText);
    const QByteArray pdf = handoverPdf(qtPage, title);
    if (pdf.isEmpty()) return {std::nullopt, QStringLiteral("无法生成 PDF，请改为导出网页 (*.html)")};
    return {std::string(pdf.constData(), static_cast<std::size_t>(pdf.size())), {}};
}
