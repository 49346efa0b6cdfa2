// The few widgets of the dialog that Qt does not have as they are needed: a label that breaks a
// word too long for its line anywhere, the area that shows it at its natural height up to a
// bound, a one-line label that elides its folder in the middle, a sentence that wraps rather
// than elides, and a list whose path entries show the folder's name first.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QString>

// Breaks at word boundaries where it can and anywhere where it must, so an unbroken text of any
// length never asks for more width than the dialog has.
class WrappingLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textWidth(int width) const;
};

// Shows its label whole while the label is at most `maximumLines` lines high, and scrolls beyond.
class DescriptionArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit DescriptionArea(QWidget* parent = nullptr);

    void setLabel(WrappingLabel* label);
    int maximumLines() const { return m_maximumLines; }
    // The height the area asks for at a width: the label's, up to the bound.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Whether the label is taller than the area at its current size.
    bool scrolls() const;
    // Takes Tab focus only while there is something to scroll.
    void updateFocusPolicy();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int boundHeight() const;

    WrappingLabel* m_label = nullptr;
    int m_maximumLines = 12;
};

// One line of text that shows as much as fits its width, in the way each kind of line chooses;
// the choice is made again whenever the width or the text changes.
class FittedLine : public QLabel
{
    Q_OBJECT
public:
    explicit FittedLine(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Shows fitted() for the width there is now.
    void refit();
    virtual QString fitted(int width) const = 0;
};

// One line: the file name whole, then its folder elided in the middle to fit. The full path is
// the tooltip and the accessible description.
class DocumentLine : public FittedLine
{
    Q_OBJECT
public:
    explicit DocumentLine(QWidget* parent = nullptr) : FittedLine(parent) {}

    // The name is never elided; the folder gives way first.
    void setDocument(const QString& name, const QString& folder);
    // A sentence shown as it is (no document).
    void setMessage(const QString& message);

protected:
    QString fitted(int width) const override;

private:
    QString m_name;
    QString m_folder;
    bool m_isDocument = false;
};

// A sentence shown whole: it wraps onto a second line (or more) rather than be cut, and a file
// name too long for a line breaks anywhere. The text is also the tooltip and the name a screen
// reader reads; a change is announced.
class SummaryLine : public WrappingLabel
{
    Q_OBJECT
public:
    explicit SummaryLine(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }

private:
    QString m_full;
};

// A list whose entries may be paths (an item flag set with setPathItem). A path entry shows its
// last component first and then its folder, elided in the middle; its title stays the full path,
// which is also its tooltip and, while it is selected, the list's accessible description.
class PathComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit PathComboBox(QWidget* parent = nullptr);

    static constexpr int kIsPathRole = Qt::UserRole + 41;
    void setPathItem(int index);
    // What an entry shows in `width` pixels.
    QString shownText(int index, int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateDescription();
};
