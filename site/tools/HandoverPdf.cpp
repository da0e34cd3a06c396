// Writes the handover page of a run and its retries as the batch window's
// 导出报告… writes it as PDF, for the pictures of the guide (scripts/docs-pictures.sh):
//
//     callbacksetup-handover-pdf OUT.pdf TITLE REPORT...
//
// Run it with QT_QPA_PLATFORM=offscreen where there is no display.

#include "HandoverExport.h"

#include "text/AtomicFile.h"
#include "text/FileBytes.h"

#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 4) {
        std::fputs("usage: callbacksetup-handover-pdf OUT.pdf TITLE REPORT...\n", stderr);
        return 2;
    }
    std::vector<std::string> reports;
    for (qsizetype i = 3; i < arguments.size(); ++i) reports.push_back(arguments[i].toStdString());
    const ExportedReport exported = handoverExport(reports, ExportFormat::Pdf, arguments[2]);
    if (!exported.bytes) {
        std::fprintf(stderr, "%s\n", exported.error.toStdString().c_str());
        return 2;
    }
    if (!text::replaceFileAtomically(text::pathFromUtf8(arguments[1].toStdString()), *exported.bytes)) {
        std::fprintf(stderr, "cannot write %s\n", arguments[1].toStdString().c_str());
        return 1;
    }
    return 0;
}
