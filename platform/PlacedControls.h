#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>
#include <QString>

// Controls of a window laid out by hand, each made with its name and placed at its design position.
namespace platform::placed {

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

} // namespace platform::placed
