#pragma once
// The report of a run as it leaves the window: the CSV as it is, or the
// handover page for the building's owner, as HTML or printed to a PDF on A4.

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTextDocument;

enum class ExportFormat { Csv, Html, Pdf };

// By the file's extension: .html/.htm, .pdf, anything else is CSV.
ExportFormat exportFormatOf(const QString& path);
// The file picker's filter: CSV first, as before there was a choice.
QString exportFilter();

// The page as Qt's rich text reads it, in the window's faces, laid out on A4.
std::unique_ptr<QTextDocument> handoverDocument(const std::string& qtPage);
// The page printed to a PDF on A4.
QByteArray handoverPdf(const std::string& qtPage, const QString& title);

struct ExportedReport {
    std::optional<std::string> bytes;
    QString error;  // in Chinese, what to check; set when there are no bytes
};

// What to write at `target` for the report at `reportPath`: its bytes for a
// CSV, otherwise its handover page with `title` at the top.
ExportedReport exportedReport(const QString& reportPath, const QString& target, const QString& title);
// The handover page of a run and its retries (the reports' UTF-8 paths, the
// run's first) as HTML or PDF.
ExportedReport handoverExport(const std::vector<std::string>& reportPaths, ExportFormat format, const QString& title);
