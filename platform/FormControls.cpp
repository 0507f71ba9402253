#include "platform/FormControls.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QHash>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QToolBar>
#include <qdrawutil.h>

#include <algorithm>

namespace platform::formcontrols {

namespace {

bool inLayout(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return true;
        if (item->layout() && inLayout(item->layout(), widget))
            return true;
    }
    return false;
}

} // namespace

bool placedByLayout(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    return parent && parent->layout() && inLayout(parent->layout(), widget);
}

QString captionOf(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->pixmap().isNull() ? label->text() : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    return {};
}

namespace {

const char* const kReservedCaptions = "reservedCaptions";
const char* const kDesignedGeometry = "designedGeometry";
const char* const kFittedGeometry = "fittedGeometry";

// The smallest gap kept between a grown control and a neighbour it pushes (a smaller designed gap stays as it was).
constexpr int kNeighbourGap = 4;
// Sizes are settled in a few rounds; a chain of pushes longer than this is not followed further.
constexpr int kMaxRounds = 64;

// Every text the control must have room for.
QStringList captions(const QWidget* control)
{
    QStringList texts;
    if (!captionOf(control).isEmpty())
        texts.append(captionOf(control));
    for (const QString& text : control->property(kReservedCaptions).toStringList())
        if (!text.isEmpty())
            texts.append(text);
    return texts;
}

// The control's present text is put back when the measure ends.
class TextSwap {
public:
    TextSwap(QWidget* control, const QString& text) : control_(control), old_(captionOf(control))
    {
        set(text);
    }
    ~TextSwap() { set(old_); }
    TextSwap(const TextSwap&) = delete;
    TextSwap& operator=(const TextSwap&) = delete;

private:
    void set(const QString& text)
    {
        if (captionOf(control_) == text)
            return;
        if (auto* label = qobject_cast<QLabel*>(control_))
            label->setText(text);
        else if (auto* button = qobject_cast<QAbstractButton*>(control_))
            button->setText(text);
    }
    QWidget* control_;
    QString old_;
};

QSize labelNeed(QLabel* label, const QString& text)
{
    TextSwap swap(label, text);
    if (!label->wordWrap())
        return label->sizeHint();
    // A wrapped label keeps its width unless one word is wider; it takes the lines it needs below.
    const int chrome =
        label->width() - label->contentsRect().width() + 2 * label->margin() + std::max(label->indent(), 0);
    int widestWord = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widestWord = std::max(widestWord, label->fontMetrics().horizontalAdvance(word));
    const int width = std::max(label->width(), widestWord + chrome);
    return {width, label->heightForWidth(width)};
}

QSize pushButtonNeed(QPushButton* button, const QString& text)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    QStyle* style = button->style();
    const QRect contents = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QSize chrome = button->size() - contents.size();
    QSize content = button->fontMetrics().size(Qt::TextShowMnemonic, text);
    if (!button->icon().isNull()) {
        content.rwidth() += button->iconSize().width() + 4;
        content.setHeight(std::max(content.height(), button->iconSize().height()));
    }
    // Some air beside the text, as the style gives it to buttons that size themselves.
    const int air = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    return {content.width() + chrome.width() + air, content.height() + chrome.height()};
}

QSize captionNeed(QWidget* control, const QString& text)
{
    if (auto* label = qobject_cast<QLabel*>(control))
        return labelNeed(label, text);
    if (auto* button = qobject_cast<QPushButton*>(control))
        return pushButtonNeed(button, text);
    TextSwap swap(control, text);
    return control->sizeHint();
}

// The size a control needs for the widest of its texts; an empty size when it has none.
QSize need(QWidget* control)
{
    QSize size;
    for (const QString& text : captions(control))
        size = size.expandedTo(captionNeed(control, text));
    return size;
}

struct Placed {
    QWidget* widget;
    QRect designed; // as the form placed it
    QRect now;
};

bool rowsMeet(const QRect& a, const QRect& b)
{
    return a.top() <= b.bottom() && b.top() <= a.bottom();
}

bool columnsMeet(const QRect& a, const QRect& b)
{
    return a.left() <= b.right() && b.left() <= a.right();
}

// The strip is covered by no other control (controls the grown one was designed to overlap do not count).
bool uncovered(const QList<Placed>& siblings, const Placed& grown, const QRect& strip)
{
    if (strip.left() < 0)
        return false;
    for (const Placed& s : siblings)
        if (s.widget != grown.widget && !s.designed.intersects(grown.designed) && s.now.intersects(strip))
            return false;
    return true;
}

// Grows a control placed by hand to `size`: a label aligned to the right or the centre keeps that edge or centre
// where the room beside it is free; everything else keeps its left and top edges.
QRect grown(const QList<Placed>& siblings, const Placed& p, const QSize& size)
{
    QRect r = p.now;
    const int extra = size.width() - r.width();
    if (extra > 0) {
        Qt::Alignment align = Qt::AlignLeft;
        if (const auto* label = qobject_cast<const QLabel*>(p.widget))
            align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        int left = r.left();
        if (align & Qt::AlignRight)
            left -= extra;
        else if (align & Qt::AlignHCenter)
            left -= extra / 2;
        if (left != r.left() && !uncovered(siblings, p, QRect(left, r.top(), r.left() - left, r.height())))
            left = r.left();
        r = QRect(left, r.top(), size.width(), r.height());
    }
    if (size.height() > r.height())
        r.setHeight(size.height());
    return r;
}

bool pushButton(const QWidget* widget)
{
    return qobject_cast<const QPushButton*>(widget);
}

// The controls that share a pushed control's designed left edge (its column) or top edge (its row) follow it, so that
// what the design aligns stays aligned.
void alignPartners(QList<Placed>& placed, const Placed& b)
{
    for (Placed& c : placed) {
        if (&c == &b)
            continue;
        if (c.designed.left() == b.designed.left() && c.now.left() < b.now.left())
            c.now.moveLeft(b.now.left());
        if (c.designed.top() == b.designed.top() && c.now.top() < b.now.top())
            c.now.moveTop(b.now.top());
    }
}

// Neighbours to the right of or below a control that grew or moved keep clear of it, in as many rounds as the chain
// of them needs. Buttons side by side keep the gap the design gave them; other neighbours keep at most
// kNeighbourGap.
void pushNeighbours(QList<Placed>& placed)
{
    for (int round = 0; round < kMaxRounds; ++round) {
        bool moved = false;
        for (const Placed& a : placed) {
            if (a.now == a.designed)
                continue;
            for (Placed& b : placed) {
                if (&a == &b || a.designed.intersects(b.designed))
                    continue;
                bool pushed = false;
                if (b.designed.left() > a.designed.right() && rowsMeet(a.now, b.now)) {
                    const int designedGap = b.designed.left() - a.designed.right() - 1;
                    const bool buttons = pushButton(a.widget) && pushButton(b.widget);
                    const int gap = buttons ? designedGap : std::min(designedGap, kNeighbourGap);
                    const int left = a.now.right() + 1 + gap;
                    if (b.now.left() < left) {
                        b.now.moveLeft(left);
                        pushed = true;
                    }
                } else if (b.designed.top() > a.designed.bottom() && columnsMeet(a.now, b.now)) {
                    const int gap = std::min(b.designed.top() - a.designed.bottom() - 1, kNeighbourGap);
                    const int top = a.now.bottom() + 1 + gap;
                    if (b.now.top() < top) {
                        b.now.moveTop(top);
                        pushed = true;
                    }
                }
                if (pushed) {
                    alignPartners(placed, b);
                    moved = true;
                }
            }
        }
        if (!moved)
            return;
    }
}

void resizeContainer(QWidget* container, const QSize& size)
{
    if (size == container->size())
        return;
    if (container->isWindow() && container->minimumSize() == container->maximumSize())
        container->setFixedSize(size);
    else if (placedByLayout(container))
        container->setMinimumSize(size.expandedTo(container->minimumSize()));
    else
        container->resize(size);
}

// Fits the controls that `container` holds by hand, then the container around them.
void fitChildren(QWidget* container, const QHash<QWidget*, QRect>& designed, const QSize& designedSize)
{
    QList<Placed> placed;
    for (QObject* child : container->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || placedByLayout(w))
            continue;
        placed.append({w, designed.value(w, w->geometry()), w->geometry()});
    }
    for (Placed& p : placed) {
        QSize size = need(p.widget);
        if (p.widget->layout())
            size = size.expandedTo(p.widget->minimumSizeHint());
        if (size.isValid() && (size.width() > p.now.width() || size.height() > p.now.height()))
            p.now = grown(placed, p, size.expandedTo(p.now.size()));
    }
    pushNeighbours(placed);

    QSize size = container->size();
    for (const Placed& p : placed) {
        if (p.now != p.widget->geometry())
            p.widget->setGeometry(p.now);
        // What lay inside the container stays inside, with the margin it had (up to the gap kept between neighbours).
        const QRect inside(QPoint(0, 0), designedSize);
        if (!inside.contains(p.designed))
            continue;
        const int right = std::min(designedSize.width() - 1 - p.designed.right(), kNeighbourGap);
        const int bottom = std::min(designedSize.height() - 1 - p.designed.bottom(), kNeighbourGap);
        size = size.expandedTo(QSize(p.now.right() + 1 + right, p.now.bottom() + 1 + bottom));
    }
    resizeContainer(container, size);
}

// Controls made of widgets of their own (scroll areas, combo boxes, text boxes...) keep their insides to themselves.
bool compound(const QWidget* widget)
{
    return qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QComboBox*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
        || qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTabBar*>(widget)
        || qobject_cast<const QMenuBar*>(widget) || qobject_cast<const QToolBar*>(widget)
        || qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLabel*>(widget);
}

// A widget of the form's own making: neither it nor what holds it is a compound control.
bool formPart(const QWidget* widget, const QWidget* window)
{
    for (const QWidget* w = widget->parentWidget(); w && w != window; w = w->parentWidget())
        if (compound(w))
            return false;
    return true;
}

int depth(const QWidget* widget, const QWidget* top)
{
    int d = 0;
    for (const QWidget* w = widget; w && w != top; w = w->parentWidget())
        ++d;
    return d;
}

// Draws the face of a push button in its palette's button colour, unblended, inside a plain raised (or, pressed,
// sunken) edge; everything else as the system's style does. The face draws no focus (the system's style draws it
// there); the focus mark the control rules put over the button is a frame in the highlight colour inside the edge,
// which leaves the face's colour as it is.
class SolidFaceStyle : public QProxyStyle {
public:
    SolidFaceStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element == PE_FrameFocusRect) {
            painter->save();
            painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
            painter->setBrush(Qt::NoBrush);
            // Inside the edge (two pixels) of the button's face.
            painter->drawRect(QRectF(option->rect).adjusted(2, 2, -2, -2));
            painter->restore();
            return;
        }
        if (element != PE_PanelButtonCommand) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool down = option->state & (State_Sunken | State_On);
        const QBrush face = option->palette.brush(QPalette::Button);
        qDrawWinButton(painter, option->rect, option->palette, down, &face);
    }
};

QStyle* solidFaceStyle()
{
    static QPointer<QStyle> style;
    if (!style) {
        style = new SolidFaceStyle;
        style->setParent(qApp);
    }
    return style;
}

} // namespace

QRect designedGeometry(const QWidget* control)
{
    const QVariant designed = control->property(kDesignedGeometry);
    return designed.isValid() ? designed.toRect() : control->geometry();
}

QRect fittedGeometry(const QWidget* control)
{
    const QVariant fitted = control->property(kFittedGeometry);
    return fitted.isValid() ? fitted.toRect() : control->geometry();
}

void reserveCaptions(QWidget* control, const QStringList& texts)
{
    control->setProperty(kReservedCaptions, texts);
}

void fitCaptions(QWidget& window)
{
    // Measured in the fonts the style gives the controls.
    window.ensurePolished();
    // The design's places, before anything moves.
    QHash<QWidget*, QRect> designed;
    QHash<QWidget*, QSize> designedSizes;
    QList<QWidget*> all = window.findChildren<QWidget*>();
    all.removeIf([&window](const QWidget* w) { return w->window() != &window || !formPart(w, &window); });
    for (QWidget* w : all) {
        designed.insert(w, w->geometry());
        if (!w->property(kDesignedGeometry).isValid())
            w->setProperty(kDesignedGeometry, w->geometry());
    }
    designedSizes.insert(&window, window.size());
    for (QWidget* w : all)
        designedSizes.insert(w, w->size());

    // Controls in layouts: the widest of their texts is their smallest size.
    for (QWidget* w : all) {
        if (!placedByLayout(w) || w->property(kReservedCaptions).toStringList().isEmpty())
            continue;
        const QSize size = need(w);
        if (size.isValid())
            w->setMinimumSize(size.expandedTo(w->minimumSize()));
    }

    // Containers placed by hand, the innermost first: a panel that grows is then a grown control of its own parent.
    QList<QWidget*> containers;
    for (QWidget* w : all)
        if (!w->layout() && !compound(w) && !w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
            containers.append(w);
    std::stable_sort(containers.begin(), containers.end(),
                     [&window](QWidget* a, QWidget* b) { return depth(a, &window) > depth(b, &window); });
    if (!window.layout())
        containers.append(&window);
    for (QWidget* c : containers)
        fitChildren(c, designed, designedSizes.value(c, c->size()));
    for (QWidget* w : all)
        w->setProperty(kFittedGeometry, w->geometry());
}

void setFaceColour(QAbstractButton* button, const QColor& colour)
{
    if (button->palette().color(QPalette::Button) != colour) {
        QPalette p = button->palette();
        p.setColor(QPalette::Button, colour);
        button->setPalette(p);
    }
    if (button->style() != solidFaceStyle())
        button->setStyle(solidFaceStyle());
}

} // namespace platform::formcontrols
