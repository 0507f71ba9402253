// A label placed by hand shows its whole text, whatever the program writes into it (see installControlRules in
// FormControls.h): a figure wider than the label takes the free room beside it, else a smaller type, never a cut.
#include "platform/FormControls.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace platform::formcontrols {

namespace {

const char* const kDesignPlace = "labelFitDesignPlace";
const char* const kDesignFont = "labelFitDesignFont";
const char* const kFittedPlace = "labelFitFittedPlace";
const char* const kFittedFont = "labelFitFittedFont";

// The gap kept to the next control when a label takes the room beside it.
constexpr int kGap = 2;
// The smallest type a label takes to show its text.
constexpr double kSmallestPointSize = 5;
constexpr int kSmallestPixelSize = 7;

// Labels whose text stands on one line, placed by hand.
bool fitted(const QLabel* label)
{
    if (label->isWindow() || label->wordWrap() || !label->pixmap().isNull() || label->text().isEmpty()
        || placedByLayout(label))
        return false;
    const Qt::TextFormat format = label->textFormat();
    return format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(label->text()));
}

// The width the label needs for its text in `font`: what it asks for in its present type, with the text measured anew.
int widthFor(const QLabel* label, const QFont& font)
{
    const int flags = int(label->alignment() & ~(Qt::AlignVCenter | Qt::AlignHCenter));
    const auto textWidth = [&](const QFont& f) {
        return QFontMetrics(f).boundingRect(0, 0, 2000, 2000, flags, label->text()).width();
    };
    return label->sizeHint().width() - textWidth(label->font()) + textWidth(font);
}

// The next smaller size of the type, or false at the smallest.
bool smaller(QFont& font)
{
    if (font.pointSizeF() > 0) {
        if (font.pointSizeF() - 0.5 < kSmallestPointSize)
            return false;
        font.setPointSizeF(font.pointSizeF() - 0.5);
    } else {
        if (font.pixelSize() - 1 < kSmallestPixelSize)
            return false;
        font.setPixelSize(font.pixelSize() - 1);
    }
    return true;
}

// How far the label may grow beside its place: to its right (to its left when it aligns its text right) up to the
// next control beside it or the edge of what holds it.
int roomBeside(const QLabel* label, const QRect& place)
{
    const QWidget* holder = label->parentWidget();
    if (!holder)
        return 0;
    const bool leftwards = (label->alignment() & Qt::AlignRight) != 0;
    int edge = leftwards ? 0 : holder->width();
    for (const QObject* child : holder->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (!w || w == label || w->isWindow() || !w->isVisibleTo(holder))
            continue;
        const QRect other = w->geometry();
        if (other.bottom() < place.top() || other.top() > place.bottom())
            continue;
        if (leftwards && other.right() < place.left())
            edge = std::max(edge, other.right() + 1 + kGap);
        else if (!leftwards && other.left() > place.right())
            edge = std::min(edge, other.left() - kGap);
    }
    return std::max(0, leftwards ? place.left() - edge : edge - (place.right() + 1));
}

// The label's place widened by `by` in the direction it grows.
QRect widened(const QLabel* label, QRect place, int by)
{
    if (label->alignment() & Qt::AlignRight)
        place.setLeft(place.left() - by);
    else
        place.setRight(place.right() + by);
    return place;
}

// The place and type the label had before a fit changed them, and those the fit gave it.
struct Fit {
    QRect designPlace;
    QFont designFont;
    QRect place;
    QFont font;
};

std::optional<Fit> fitOf(const QLabel* label)
{
    const QVariant design = label->property(kDesignPlace);
    if (!design.isValid())
        return std::nullopt;
    return Fit{design.toRect(), label->property(kDesignFont).value<QFont>(), label->property(kFittedPlace).toRect(),
               label->property(kFittedFont).value<QFont>()};
}

void remember(QLabel* label, const std::optional<Fit>& fit)
{
    label->setProperty(kDesignPlace, fit ? QVariant(fit->designPlace) : QVariant());
    label->setProperty(kDesignFont, fit ? QVariant(fit->designFont) : QVariant());
    label->setProperty(kFittedPlace, fit ? QVariant(fit->place) : QVariant());
    label->setProperty(kFittedFont, fit ? QVariant(fit->font) : QVariant());
}

void apply(QLabel* label, const QRect& place, const QFont& font)
{
    if (label->font() != font)
        label->setFont(font);
    if (label->geometry() != place)
        label->setGeometry(place);
}

// Places the label and sets its type so that its text shows whole: at its design when the text fits there, else
// widened into the room beside it, else in a narrower face and then smaller sizes of its type. A place or type the
// form gave the label since the last fit is its design from then on.
void fit(QLabel* label)
{
    const std::optional<Fit> last = fitOf(label);
    const QRect place = last && label->geometry() == last->place ? last->designPlace : label->geometry();
    const QFont design = last && label->font() == last->font ? last->designFont : label->font();
    if (!fitted(label) || widthFor(label, design) <= place.width()) {
        if (last) {
            remember(label, std::nullopt);
            apply(label, place, design);
        }
        return;
    }
    const int room = roomBeside(label, place);
    QFont font = design;
    if (widthFor(label, font) > place.width() + room) {
        // A narrower face first, then smaller sizes.
        font.setStretch(QFont::Condensed);
        while (widthFor(label, font) > place.width() + room)
            if (!smaller(font))
                break;
    }
    const QRect target = widened(label, place, std::clamp(widthFor(label, font) - place.width(), 0, room));
    remember(label, Fit{place, design, target, font});
    apply(label, target, font);
}

class LabelFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every text a label shows is painted: the label is fitted to it just before.
        if (event->type() != QEvent::Paint || fitting_)
            return false;
        auto* label = qobject_cast<QLabel*>(watched);
        if (!label || (!fitted(label) && !label->property(kDesignPlace).isValid()))
            return false;
        fitting_ = true;
        fit(label);
        fitting_ = false;
        return false;
    }

private:
    bool fitting_ = false;
};

} // namespace

void keepLabelTextsWhole()
{
    static QPointer<LabelFit> rule;
    if (rule || !qApp)
        return;
    rule = new LabelFit(qApp);
    qApp->installEventFilter(rule);
}

} // namespace platform::formcontrols
