#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kovartest {

// Collects the warnings logged while it lives (what the programs write to standard error).
class Warnings {
public:
    Warnings()
    {
        collected().clear();
        previous_ = qInstallMessageHandler(&Warnings::collect);
    }
    ~Warnings() { qInstallMessageHandler(previous_); }
    Warnings(const Warnings&) = delete;
    Warnings& operator=(const Warnings&) = delete;

    QString text() const { return collected().join(u'\n'); }
    // The warnings that hold `part` (every one by default); Qt's own, of a platform plugin say, are left out so.
    QStringList lines(const QString& part = {}) const { return collected().filter(part); }

private:
    static QStringList& collected()
    {
        static QStringList lines;
        return lines;
    }
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtWarningMsg)
            collected().append(message);
    }
    QtMessageHandler previous_;
};

} // namespace kovartest
