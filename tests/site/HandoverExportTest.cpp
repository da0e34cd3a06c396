// The window's export of a run's report: the CSV as it is, the handover page
// as HTML, and the same page printed to a PDF; the printed page repeats the
// terminal table's header on each of its pages.

#include "SiteWindowFixture.h"

#include "HandoverExport.h"
#include "RunPanel.h"
#include "SiteDialogs.h"

#include "fleet/HandoverPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sitetest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::LoopbackTerminal;

// Exercises the export of a run's report from two sides. Some tests import loopback terminals, run
// them to the end, queue a target in dialogs.savePaths and click exportButton, then look at the
// written file or at the recorded warnings; the run has to be over first, since its report is what
// gets exported. The others call the parts directly: the filter and its suffixes, the format taken
// from a file name, the real QtSiteDialogs picker, and the page laid out as a text document.
class HandoverExportTest : public SiteWindowTest {};

TEST_F(HandoverExportTest, ExportsTheHandoverPageAsHtmlAndAsPdf)
{
    LoopbackTerminal taking;
    // Answers success false, so one of the two terminals fails and the page has to count 1 of 2.
    LoopbackTerminal refusing("{\"success\":false}");
    // The first name carries markup, which shows below whether the page escapes names from the
    // list.
    importList({taking.ip() + ",<b>大门</b>", refusing.ip() + ",乙"});
    ASSERT_TRUE(runToEnd());

    const QString html = qtPath(folder.path() / fsPath("交接.html"));
    // The click takes its target from here, so the path is queued before it.
    dialogs.savePaths.push_back(html);
    click("exportButton");
    ASSERT_TRUE(dialogs.warned.isEmpty()) << dialogs.warned.join("\n").toStdString();
    const std::string page = readFile(fsPath(html));
    EXPECT_THAT(page, StartsWith("<!DOCTYPE html>\n<html lang=\"zh-CN\">"));
    // Headed by the list's name, the names from the list escaped.
    EXPECT_THAT(page, HasSubstr("<h1>terminals</h1>"));
    EXPECT_THAT(page, HasSubstr("&lt;b&gt;大门&lt;/b&gt;"));
    EXPECT_THAT(page, HasSubstr("2 台终端中 1 台全部设置成功"));
    EXPECT_EQ(window->statusBar()->currentMessage(), "报告已导出到 " + QDir::toNativeSeparators(html));

    const QString pdf = qtPath(folder.path() / fsPath("交接.pdf"));
    dialogs.savePaths.push_back(pdf);
    click("exportButton");
    ASSERT_TRUE(dialogs.warned.isEmpty()) << dialogs.warned.join("\n").toStdString();
    const std::string printed = readFile(fsPath(pdf));
    EXPECT_THAT(printed, StartsWith("%PDF-"));
    // Only the frame of the PDF is checked: its header, a size above 2000 bytes, and the end
    // marker, which a file cut short would lack.
    EXPECT_GT(printed.size(), 2000u);
    EXPECT_THAT(printed, HasSubstr("%%EOF"));
}

TEST_F(HandoverExportTest, ReportThatCannotBeReadIsNamedWithWhatToCheck)
{
    LoopbackTerminal taking;
    importList({taking.ip() + ",甲"});
    ASSERT_TRUE(runToEnd());
    const std::string report = readFile(fsPath(run().lastReportPath()));
    // The report is written back with one more row whose result is "maybe"; this single bad row
    // makes the whole report unreadable.
    testsupport::writeBytes(fsPath(run().lastReportPath()), report + taking.ip() + ",甲,task,maybe,,,0,,,\r\n");

    const QString html = qtPath(folder.path() / fsPath("交接.html"));
    dialogs.savePaths.push_back(html);
    click("exportButton");
    ASSERT_EQ(dialogs.warned.size(), 1);
    EXPECT_THAT(dialogs.warned[0].toStdString(), HasSubstr("无法读取报告"));
    EXPECT_THAT(dialogs.warned[0].toStdString(), HasSubstr("有误）- 检查文件是否存在、是否为本程序生成的报告"));
    // A refused export must not leave a page behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(fsPath(html)));
}

// The picker gives a name typed without an extension the chosen type's.
TEST(SaveFilterTest, SuffixOfEachTypeTheExportOffers)
{
    const QStringList types = exportFilter().split(QStringLiteral(";;"));
    // Keeps the index i inside suffixes, which has four entries in the order of the filter's
    // types.
    ASSERT_EQ(types.size(), 4);
    const char* suffixes[] = {"csv", "html", "pdf", ""};
    for (int i = 0; i < types.size(); ++i) EXPECT_EQ(filterSuffix(types[i]), QString::fromUtf8(suffixes[i])) << i;
    // With several patterns in one type the first one counts, so "*.csv *.txt" gives csv.
    EXPECT_EQ(filterSuffix(QStringLiteral("终端列表 (*.csv *.txt)")), QStringLiteral("csv"));
}

// The window's own picker, answered as a user would: a name without an
// extension, after choosing a type.
TEST_F(HandoverExportTest, PickerGivesANameTheChosenTypesExtension)
{
    QtSiteDialogs system;
    // The type only fills in a missing extension: with type 2, "交接" becomes "交接.pdf" while
    // "交接.html" stays as typed.
    const struct {
        int type;  // of exportFilter()
        const char* typed;
        const char* chosen;
    } cases[] = {{0, "交接", "交接.csv"}, {1, "交接", "交接.html"}, {2, "交接", "交接.pdf"}, {2, "交接.html", "交接.html"}};
    for (const auto& c : cases) {
        // saveFile blocks in the dialog's own event loop, so the answer is queued beforehand and
        // runs once that loop turns.
        QTimer::singleShot(0, [&c] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // These object names belong to the widgets of Qt's own file dialog; a native dialog
            // has no such children.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(types && name);
            types->setCurrentIndex(c.type);
            // Setting the index from code does not emit activated, so the signal is sent by hand.
            emit types->activated(c.type);  // as a click on the type does
            name->setText(QString::fromUtf8(c.typed));
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const QString chosen = system.saveFile(nullptr, QStringLiteral("导出报告"), qtPath(folder.path()), exportFilter());
        EXPECT_EQ(QFileInfo(chosen).fileName(), QString::fromUtf8(c.chosen)) << c.type << " " << c.typed;
    }

    // The name with its extension is taken: the user is asked, and "否" keeps the file.
    testsupport::writeBytes(folder.path() / fsPath("交接.pdf"), "older");
    QString asked;
    QTimer::singleShot(0, [&asked] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->setCurrentIndex(2);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("交接"));
        // Queued before accept, because accept does not return while the question is open; the
        // timer then fires inside the question's loop.
        QTimer::singleShot(0, [&asked] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Copied out now, as the box is gone by the time saveFile returns.
            asked = box->text();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == QStringLiteral("否")) button->click();
            }
        });
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // Declining gives an empty path, so the caller has nothing to write to.
    EXPECT_EQ(system.saveFile(nullptr, QStringLiteral("导出报告"), qtPath(folder.path()), exportFilter()), QString());
    EXPECT_EQ(asked, QStringLiteral("交接.pdf 已存在，要替换它吗？"));
    EXPECT_EQ(readFile(folder.path() / fsPath("交接.pdf")), "older");
}

TEST_F(HandoverExportTest, FormatFollowsTheFileName)
{
    // Case is ignored and only the last extension counts, so "a.pdf.txt" is not a PDF; a missing
    // or unknown extension falls back to CSV.
    const struct {
        const char* name;
        ExportFormat format;
    } cases[] = {
        {"a.csv", ExportFormat::Csv}, {"a.HTML", ExportFormat::Html}, {"a.htm", ExportFormat::Html},
        {"a.Pdf", ExportFormat::Pdf}, {"a", ExportFormat::Csv},       {"a.pdf.txt", ExportFormat::Csv},
    };
    for (const auto& c : cases) EXPECT_EQ(exportFormatOf(QString::fromUtf8(c.name)), c.format) << c.name;
}

// 40 terminals do not fit on one A4 page: each page starts with the table's header.
TEST_F(HandoverExportTest, PrintedPageRepeatsTheTerminalTableHeader)
{
    std::vector<fleet::ReportRow> rows;
    for (int i = 1; i <= 40; ++i) {
        for (const char* setting : {"heartbeat", "task", "task-result", "photo", "event", "qrcode", "identify"}) {
            fleet::ReportRow row;
            row.ip = "10.0.0." + std::to_string(i);
            row.name = "终端 " + std::to_string(i);
            row.setting = setting;
            // Terminals 10, 20, 30 and 40 fail, each with all seven of its settings.
            row.result = i % 10 == 0 ? fleet::RowResult::Failed : fleet::RowResult::Ok;
            row.cause = i % 10 == 0 ? fleet::Cause::ConnectTimeout : fleet::Cause::Ok;
            row.time = "2026-12-16 09:30:01";
            rows.push_back(row);
        }
    }
    const std::string page = fleet::handoverPage(rows, {"B 座", "2026-12-16 11:00", "PC", "user", {"r.csv"}},
                                                 fleet::Language::Chinese, fleet::PageReader::QtRichText);
    const std::unique_ptr<QTextDocument> document = handoverDocument(page);
    // Without a page size a QTextDocument lays everything out as a single page, so this comes
    // before pageCount.
    document->setPageSize(QSizeF(595, 842));  // A4 in points
    EXPECT_GT(document->pageCount(), 1);

    QTextTable* terminals = nullptr;
    for (QTextFrame* frame : document->rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) terminals = table;  // the last table
    }
    ASSERT_NE(terminals, nullptr);
    // One header row and 40 terminals: the 280 report rows are folded into one table row per
    // terminal.
    EXPECT_EQ(terminals->rows(), 41);
    // Qt repeats this many rows at the top of each page the table continues on.
    EXPECT_EQ(terminals->format().headerRowCount(), 1);
}

}  // namespace
}  // namespace sitetest
