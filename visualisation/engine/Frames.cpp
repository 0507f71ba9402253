#include "engine/Frames.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace vis {

namespace {

QPixmap blank(QSize size, const QColor& background)
{
    QPixmap tile(size);
    tile.fill(background);
    return tile;
}

// The pump wheel turned by `turn` thirds of a revolution.
QPixmap pumpWheel(int turn, const QColor& background)
{
    QPixmap tile = blank(QSize(12, 12), background);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0.5, 0.5, 11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(disc);
    // The white segment: a sixth of the disc, 120 degrees further each time (angles in sixteenths of a degree).
    p.setBrush(Qt::white);
    p.drawPie(disc.adjusted(1, 1, -1, -1), (60 - 120 * turn) * 16, 60 * 16);
    return tile;
}

// A flame of height 1 (short, leaning left) to 3 (tall, leaning right).
QPixmap flame(int shape, const QColor& background)
{
    QPixmap tile = blank(QSize(14, 18), background);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    const double lean[] = {0, -2.0, 0.5, 2.0};
    const double top[] = {0, 5.0, 1.0, 3.0};
    auto tongue = [&](double halfWidth, double tipY, double baseY, const QColor& colour) {
        const double cx = 7;
        QPainterPath path;
        path.moveTo(cx - halfWidth, baseY);
        path.cubicTo(cx - halfWidth, baseY - 6, cx + lean[shape] - 1, tipY + 4, cx + lean[shape], tipY);
        path.cubicTo(cx + lean[shape] + 1, tipY + 4, cx + halfWidth, baseY - 6, cx + halfWidth, baseY);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(path);
    };
    tongue(6, top[shape], 17, QColor(255, 0, 0));
    tongue(3.5, top[shape] + 5, 17, QColor(255, 255, 0));
    return tile;
}

// The engine with its crank rod turned by `turn` eighths of a revolution.
QPixmap engine(int turn, bool spark, const QColor& background)
{
    QPixmap tile = blank(QSize(28, 28), background);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(13, 15);
    const double radius = 10;
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(QColor(160, 160, 160));
    p.drawEllipse(centre, radius, radius);
    const double angle = turn * std::numbers::pi / 4;
    const QPointF end(std::cos(angle) * (radius - 2), -std::sin(angle) * (radius - 2));
    p.setPen(QPen(Qt::black, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre - end, centre + end);
    p.setBrush(Qt::white);
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(centre + end, 2, 2);
    if (spark) {
        // A small yellow star at the top right, with a red core.
        const QPointF s(24, 4);
        p.setPen(QPen(QColor(255, 200, 0), 1.5));
        for (int i = 0; i < 4; ++i) {
            const double a = i * std::numbers::pi / 4;
            const QPointF d(std::cos(a) * 3.5, std::sin(a) * 3.5);
            p.drawLine(s - d, s + d);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 0, 0));
        p.drawEllipse(s, 1.2, 1.2);
    }
    return tile;
}

// The engine's four-cylinder crank drive. In position 0 the pistons of cylinders 1 and 4 stand at the top and those of
// 2 and 3 at the bottom; in position 1 the other way round.
QPixmap crankDrive(int position, const QColor& background)
{
    QPixmap tile = blank(kCrankDriveSize, background);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    // The crankshaft along the bottom, then the block with its four bores.
    p.setPen(QPen(QColor(70, 70, 70), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 53), QPointF(93, 53));
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(140, 150, 170));
    p.drawRect(QRectF(2.5, 2.5, 91, 40));
    for (int c = 0; c < 4; ++c) {
        const double left = crankDriveBore(c);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 70));
        p.drawRect(QRectF(left, 5, 16, 37));
        const bool top = (c == 0 || c == 3) == (position == 0);
        const double pistonTop = top ? 7 : 23;
        const double pinY = top ? 48 : 58;
        const double centre = left + 8;
        // The connecting rod from the piston down to its crank pin, the crank web around the pin.
        p.setPen(QPen(QColor(90, 90, 90), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(centre, pistonTop + 8), QPointF(centre, pinY));
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(110, 110, 110));
        p.drawEllipse(QPointF(centre, pinY), 3.5, 3.5);
        p.setBrush(QColor(225, 225, 230));
        p.drawRect(QRectF(left + 1, pistonTop, 14, 11));
    }
    return tile;
}

} // namespace

int crankDriveBore(int cylinder)
{
    return 8 + 21 * cylinder;
}

QHash<QString, QList<QPixmap>> drawFrameSets()
{
    QHash<QString, QList<QPixmap>> sets;
    QList<QPixmap>& pumps = sets[QStringLiteral("pmpdreh")];
    for (const QColor& background : {kPictureGrey, kPanelGrey}) {
        pumps.append(blank(QSize(12, 12), background));
        for (int turn = 0; turn < 3; ++turn)
            pumps.append(pumpWheel(turn, background));
    }
    QList<QPixmap>& flames = sets[QStringLiteral("feuflak")];
    flames.append(blank(QSize(14, 18), kPictureGrey));
    for (int shape = 1; shape <= 3; ++shape)
        flames.append(flame(shape, kPictureGrey));
    QList<QPixmap>& engines = sets[QStringLiteral("bhkwdre")];
    for (int turn = 0; turn < 4; ++turn)
        engines.append(engine(turn, turn == 1 || turn == 3, kPictureGrey));
    // The drive lies on the engine window, in the panel grey.
    QList<QPixmap>& drives = sets[QStringLiteral("bhkwmot")];
    for (int position = 0; position < 2; ++position)
        drives.append(crankDrive(position, kPanelGrey));
    return sets;
}

} // namespace vis
