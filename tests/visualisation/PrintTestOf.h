#pragma once

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kovartest {

// A window test whose prints become PDF files in a folder of their own, with what it takes to look at the pages.
template <typename Base>
class PrintTestOf : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(printed.isValid());
        qputenv("KOVAR_PRINT_TO", QFile::encodeName(printed.path()));
    }
    void TearDown() override
    {
        qunsetenv("KOVAR_PRINT_TO");
        Base::TearDown();
    }
    QStringList pdfs() const { return QDir(printed.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files); }
    // The printed page as an image.
    QImage page(const QString& pdf) const
    {
        const QString base = QDir(printed.path()).filePath(QStringLiteral("seite"));
        QProcess pdftoppm;
        pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                                   QStringLiteral("-singlefile"),
                                                   QDir(printed.path()).filePath(pdf), base});
        pdftoppm.waitForFinished(60000);
        return QImage(base + QStringLiteral(".png"));
    }
    // Where the page shows the window's client area: the part of the page that is not white.
    static QRect printedArea(const QImage& image)
    {
        QRect area;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() < 245)
                    area |= QRect(x, y, 1, 1);
        return area;
    }
    // The pixels of the page inside a rectangle of the client area.
    static QList<QColor> pixelsOf(const QImage& image, const QRect& area, const QSize& client, const QRect& part)
    {
        const double sx = double(area.width()) / client.width();
        const double sy = double(area.height()) / client.height();
        QList<QColor> pixels;
        const QRect on(area.left() + int(part.left() * sx), area.top() + int(part.top() * sy), int(part.width() * sx),
                       int(part.height() * sy));
        for (int y = on.top(); y <= on.bottom(); ++y)
            for (int x = on.left(); x <= on.right(); ++x)
                pixels << image.pixelColor(x, y);
        return pixels;
    }

    QTemporaryDir printed;
};

} // namespace kovartest
