#pragma once

#include "link/TextBoxModel.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace kovar {

// Shows a TextBoxModel. CR, LF and CR LF each show as one line break. Edits at the end of the text (the common case:
// received text appended, the last character replaced) and the cut of the text's head are followed with small edits
// of the document; anything else redraws the whole text.
//
// While the widget is visible, edits are gathered and put into the document at most every PaintIntervalMs: laying out
// and painting the document once per received chunk costs far more than the chunks themselves.
class TextBoxView : public QPlainTextEdit, public TextBoxModel::Listener {
public:
    explicit TextBoxView(TextBoxModel& model, QWidget* parent = nullptr);
    ~TextBoxView() override;

    void setTextColor(const QColor& color);

    // Puts the gathered edits into the document now.
    void flush();

    static constexpr int PaintIntervalMs = 40;

    // The shown form of a text; `before` is the character in front of it (a LF behind a CR is part of that
    // line break).
    static QString render(QStringView text, QChar before = {});
    static int renderedLength(QStringView text, QChar before = {});

    void textReplaced(const TextBoxModel& model, int pos, const QString& removed, int insertedLength) override;
    void modelDestroyed() override;

private:
    void redraw();
    void scrollToEnd();
    int shownLength() const;

    TextBoxModel* model_;
    QTimer flushTimer_;
    // Edits not yet in the document: first the head cut, then the end's characters dropped and the text appended.
    int headCut_ = 0;
    int tailDrop_ = 0;
    QString tailAppend_;
    bool redrawPending_ = false;
};

} // namespace kovar
