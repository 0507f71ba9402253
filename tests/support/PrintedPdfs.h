#pragma once

#include "platform/Dialogs.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace kovartest {

// While this lives, every print job becomes a PDF file in a folder of its own (KOVAR_PRINT_TO); their text is read
// back with pdftotext.
class PrintedPdfs {
public:
    PrintedPdfs() { qputenv("KOVAR_PRINT_TO", QFile::encodeName(dir_.path())); }
    ~PrintedPdfs() { qunsetenv("KOVAR_PRINT_TO"); }
    PrintedPdfs(const PrintedPdfs&) = delete;
    PrintedPdfs& operator=(const PrintedPdfs&) = delete;

    bool isValid() const { return dir_.isValid(); }
    static bool canRead() { return !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(); }

    QStringList pdfs() const { return QDir(dir_.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name); }
    QString textOf(const QString& pdf) const
    {
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QDir(dir_.path()).filePath(pdf), QStringLiteral("-")});
        pdftotext.waitForFinished(30000);
        return QString::fromUtf8(pdftotext.readAllStandardOutput());
    }

    // The next dialog is the print dialog, confirmed or cancelled.
    static void expectPrinter(platform::ScriptedDialogs& dialogs, bool confirm)
    {
        platform::ScriptedDialogs::Expectation e;
        e.kind = platform::ScriptedDialogs::Kind::Printer;
        e.cancel = !confirm;
        dialogs.expect(e);
    }

private:
    QTemporaryDir dir_;
};

} // namespace kovartest
