#pragma once

// Controller output for the receive-road benchmarks: 8 MB of lines without any keyword the scanner acts on, cut into
// 512-byte chunks, and the time of writing the same chunks straight to a file as the baseline.

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

namespace bench {

constexpr int kTotal = 8 * 1024 * 1024;
constexpr int kChunk = 512;

inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kovar_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Lines as a controller prints them: values, umlauts in its own code page, now and then a backspace.
inline const QByteArray& controllerText()
{
    static const QByteArray text = [] {
        QByteArray t;
        t.reserve(kTotal + 128);
        int n = 0;
        while (t.size() < kTotal) {
            t += "K1 Vorlauf  " + QByteArray::number(40 + n % 30) + ",5 \xf8" "C  R\x81" "cklauf "
                + QByteArray::number(30 + n % 20) + ",0  Pumpe EIN  St\x94rung 0 \b0\r\n";
            ++n;
        }
        t.truncate(kTotal);
        return t;
    }();
    return text;
}

inline const QList<QByteArray>& chunks()
{
    static const QList<QByteArray> out = [] {
        QList<QByteArray> c;
        for (int i = 0; i < kTotal; i += kChunk)
            c.append(controllerText().mid(i, kChunk));
        return c;
    }();
    return out;
}

// Seconds for the chunks written straight to a file, one write each.
inline double fileSeconds(const QString& path)
{
    static double seconds = 0;
    if (seconds > 0)
        return seconds;
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    QElapsedTimer t;
    t.start();
    for (const QByteArray& c : chunks())
        f.write(c);
    f.close();
    seconds = t.nsecsElapsed() / 1e9;
    return seconds;
}

} // namespace bench
