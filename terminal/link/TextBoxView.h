#pragma once

#include "link/TextBoxModel.h"

#include <QPlainTextEdit>

namespace kovar {

// Shows a TextBoxModel. CR, LF and CR LF each show as one line break. Edits at the end of the text (the common case:
// received text appended, the last character replaced) and the cut of the text's head are followed with small edits
// of the document; anything else redraws the whole text.
class TextBoxView : public QPlainTextEdit, public TextBoxModel::Listener {
public:
    explicit TextBoxView(TextBoxModel& model, QWidget* parent = nullptr);
    ~TextBoxView() override;

    void setTextColor(const QColor& color);

    static constexpr int PaintIntervalMs = 40;

    // The shown form of a piece of text; `before` is the character in front of it (a LF behind a CR is part of that
    // line break).
    static QString render(QStringView text, QChar before = {});
    static int renderedLength(QStringView text, QChar before = {});

    void textReplaced(const TextBoxModel& model, int pos, const QString& removed, int insertedLength) override;

private:
    void redraw();
    void scrollToEnd();
    int shownLength() const;
    void holdPaintingBriefly();

    TextBoxModel& model_;
    bool paintingHeld_ = false;
};

} // namespace kovar
