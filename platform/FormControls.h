#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>

// Makers of the controls of a window laid out by hand: each gets its name (the control's name in the form) and its
// place in window pixels.
namespace platform::formcontrols {

inline QLabel* label(const QString& text, QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

inline QPushButton* button(const QString& text, QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setAutoDefault(false);
    return b;
}

inline QCheckBox* checkBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* c = new QCheckBox(parent);
    c->setObjectName(name);
    c->setGeometry(geometry);
    return c;
}

inline QLineEdit* textBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* t = new QLineEdit(parent);
    t->setObjectName(name);
    t->setGeometry(geometry);
    return t;
}

// A drop-down combo box whose value can also be typed.
inline QComboBox* dateBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    c->setGeometry(geometry);
    return c;
}

// A drop-down combo box whose typed text is taken as it stands: nothing completes it while it is typed, and leaving
// the field never exchanges it for an item that differs only in case ("s5" stays "s5" beside the item "S5").
inline QComboBox* typedBox(QWidget* parent, const QString& name, const QRect& geometry)
{
    QComboBox* c = dateBox(parent, name, geometry);
    c->setInsertPolicy(QComboBox::NoInsert);
    // Without a completer the box matches its items case-sensitively.
    c->setCompleter(nullptr);
    return c;
}

// A panel that opens over the window (hidden until needed).
inline QFrame* panel(QWidget* parent, const QString& name, const QRect& geometry)
{
    auto* p = new QFrame(parent);
    p->setObjectName(name);
    p->setFrameShape(QFrame::Box);
    p->setAutoFillBackground(true);
    p->setGeometry(geometry);
    p->hide();
    return p;
}

} // namespace platform::formcontrols
