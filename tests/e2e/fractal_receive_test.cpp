// Controller text that arrives while the fractal window renders waits in the line's buffers and reaches the terminal
// window and the LOG file whole once the rendering is done.
#include "frame/frmfrak.h"

#include "support/LinkedFrameFixture.h"
#include "support/WindowWatch.h"

#include <QAction>
#include <QPushButton>

#include <memory>

using kovartest::LinkedFrameTest;
using kovartest::PaintWatch;
using kovartest::waitUntil;
using kovartest::whenShownModally;

namespace {

class FractalReceiveTest : public LinkedFrameTest {};

TEST_F(FractalReceiveTest, TextSentDuringAFractalRenderingArrivesWholeAfterIt)
{
    ASSERT_TRUE(startWithPortOpen());
    frmTerminal& w = *window;
    openLog();
    ASSERT_TRUE(w.link.log.isOpen());

    // Less than the line discipline holds, so that all of it waits in the kernel while nobody reads.
    QByteArray text;
    for (int i = 0; i < 60; ++i)
        text += QByteArray("Zeile ") + QByteArray::number(i) + " Kessel 1 Vorlauf 55 Grad\r\n";
    ASSERT_LT(text.size(), 4000);

    bool zoomed = false;
    bool sent = false;
    bool seenDuringRendering = false;
    std::unique_ptr<PaintWatch> watch;
    QTimer closer;
    whenShownModally<frmfrak>([&](frmfrak& fractal) {
        watch = std::make_unique<PaintWatch>(fractal.Picfrak, [&] {
            if (!fractal.Timer1.inHandler() || !zoomed)
                return; // not the rendering of the zoomed region
            if (!sent) {
                // In three writes, as a controller's output comes; each goes to the line at once.
                pty.send(text.left(700));
                pty.send(text.mid(700, 1400));
                pty.send(text.mid(2100));
                sent = true;
            }
            seenDuringRendering = seenDuringRendering || w.link.txtterm.text().contains(QStringLiteral("Zeile"))
                || !logBytes().isEmpty();
        });
        // After the first rendering, a region inside the set, whose rendering takes longer; closed once that is over
        // and the text is in.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!zoomed && !fractal.Timer1.enabled() && fractal.Command1->isVisible()) {
                fractal.Picfrak_MouseDown(1, 0, 430, 270);
                fractal.Picfrak_MouseUp(1, 0, 450, 285);
                zoomed = true;
            }
            if (sent && fractal.Command1->isVisible() && logBytes() == text) {
                closer.stop();
                fractal.Command1->click();
            }
        });
        closer.start(10);
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [] {
        if (auto* fractal = qobject_cast<frmfrak*>(QApplication::activeModalWidget()))
            fractal->Command1->click();
    });
    giveUp.start(30000);
    w.frakt->trigger();

    ASSERT_TRUE(sent) << "the rendering repainted its rows";
    EXPECT_FALSE(seenDuringRendering) << "nothing is handled while the rendering runs";
    EXPECT_EQ(logBytes(), text);
    EXPECT_TRUE(w.link.txtterm.text().endsWith(QString::fromLatin1(text)));
}

} // namespace
