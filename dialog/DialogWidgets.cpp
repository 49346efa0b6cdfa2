/*
 * Draws long texts and paths so that they fit the width the dialog gives them instead of widening
 * it. Wrapping texts are laid out by one shared routine, used both to measure the height for a
 * width and to paint, so the two agree. Single lines and combo box entries are elided to the
 * pixels available, with a path shown as its last component followed by its folder. The elided
 * form is for display alone: the combo box keeps the full path as item text and offers it through
 * tool tips and accessible descriptions.
 */
#include "dialog/DialogWidgets.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Breaks the text into lines of the given width, stacked from y = 0, and leaves the result in the
// caller's layout. The layout's bounding height is then the height the text needs, and drawing it
// paints the same lines.
QTextLayout* LaidOut(QTextLayout& layout, const QFont& font, int width)
{
    QTextOption option;
    // A path or other long word without a break point is split anywhere rather than running past
    // the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setFont(font);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // A widget narrower than its margins yields a zero or negative width, so at least one
        // pixel is used.
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return &layout;
}

// "name — folder", the folder elided in the middle to what is left of `width`.
QString NameThenFolder(const QFontMetrics& fm, const QString& name, const QString& folder,
                       int width)
{
    const QString separator = QStringLiteral(" \u2014 ");
    if (folder.isEmpty())
        return fm.elidedText(name, Qt::ElideMiddle, width);
    const int rest = width - fm.horizontalAdvance(name + separator);
    // When not even a fully shortened folder would fit, the folder is dropped and the name gets
    // the whole width. With 300 pixels and 120 taken by name and separator, the folder is elided
    // to 180.
    if (rest < fm.horizontalAdvance(QStringLiteral("/\u2026/")))
        return fm.elidedText(name, Qt::ElideMiddle, width);
    return name + separator + fm.elidedText(folder, Qt::ElideMiddle, rest);
}

// Splits at the last slash after dropping trailing ones: "/home/a/docs/" gives "docs" and
// "/home/a", "/tmp" gives "tmp" and "/". Text without a slash is all name, with an empty folder.
void SplitPath(const QString& path, QString* name, QString* folder)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        *name = trimmed;
        folder->clear();
        return;
    }
    *name = trimmed.mid(slash + 1);
    *folder = slash == 0 ? QStringLiteral("/") : trimmed.left(slash);
    // This is the root: "/" has nothing after its slash, so it becomes the name itself.
    if (name->isEmpty()) {
        *name = trimmed;
        folder->clear();
    }
}

// Shortens the popup's entries by the same rule as the closed box. Just the text in the style
// option is replaced; the model keeps the full path.
class PathItemDelegate : public QStyledItemDelegate
{
public:
    explicit PathItemDelegate(PathComboBox* box) : QStyledItemDelegate(box), m_box(box) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Room for the style's padding on both sides of the text; without it the style could elide
        // the already shortened text a second time.
        const int margin = 2 * m_box->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
        option->text = m_box->shownText(index.row(), option->rect.width() - margin);
    }

private:
    PathComboBox* m_box;
};

} // namespace

// ---- WrappingLabel ----------------------------------------------------------------------------

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent)
{
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth() only when the size policy says so; the same flag is set again
    // wherever a subclass or the scroll area replaces the policy.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingLabel::textWidth(int width) const
{
    const QMargins m = contentsMargins();
    return width - m.left() - m.right() - 2 * margin();
}

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int chrome = m.top() + m.bottom() + 2 * margin();
    // An empty label keeps the height of one line, so the layout does not jump when text arrives.
    if (text().isEmpty())
        return fontMetrics().height() + chrome;
    QTextLayout layout(text());
    LaidOut(layout, font(), textWidth(width));
    // Rounded up, since a fraction cut off here would clip the last line.
    return static_cast<int>(std::ceil(layout.boundingRect().height())) + chrome;
}

QSize WrappingLabel::sizeHint() const
{
    // The width is the dialog's to give; only the height follows the text.
    const int width = fontMetrics().averageCharWidth() * 40;
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 4, fontMetrics().height()};
}

// Paints the text itself, replacing QLabel's drawing, so the line breaks are those
// heightForWidth() measured. The area must lose the same margins as textWidth() subtracts.
void WrappingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    QTextLayout layout(text());
    LaidOut(layout, font(), area.width());
    layout.draw(&painter, area.topLeft());
}

// ---- DescriptionArea --------------------------------------------------------------------------

DescriptionArea::DescriptionArea(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The area is see-through, like the label was on its own.
    setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::NoFocus);
}

void DescriptionArea::setLabel(WrappingLabel* label)
{
    m_label = label;
    setWidget(label);
    // Must follow setWidget(), which turns the label's background filling on. The scroll area also
    // owns the label from then on.
    label->setAutoFillBackground(false);
}

int DescriptionArea::boundHeight() const
{
    return m_maximumLines * fontMetrics().lineSpacing();
}

// The text's own height up to the bound of m_maximumLines lines; beyond that the height stays
// fixed and the rest scrolls.
int DescriptionArea::heightForWidth(int width) const
{
    if (!m_label)
        return 0;
    const int natural = m_label->heightForWidth(width);
    return natural <= boundHeight() ? natural : boundHeight();
}

QSize DescriptionArea::sizeHint() const
{
    const int width = fontMetrics().averageCharWidth() * 40;
    return {width, heightForWidth(width)};
}

QSize DescriptionArea::minimumSizeHint() const
{
    // May be squeezed to two lines on a very small screen; the rest scrolls.
    return {fontMetrics().averageCharWidth() * 4, 2 * fontMetrics().lineSpacing()};
}

bool DescriptionArea::scrolls() const
{
    // Measured at the viewport's width, which is already narrower while the scroll bar shows.
    return m_label && m_label->heightForWidth(viewport()->width()) > viewport()->height();
}

void DescriptionArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    updateFocusPolicy();
}

void DescriptionArea::updateFocusPolicy()
{
    // Only a description that scrolls needs the keyboard to read it all.
    setFocusPolicy(scrolls() ? Qt::TabFocus : Qt::NoFocus);
}

// ---- FittedLine -------------------------------------------------------------------------------

FittedLine::FittedLine(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignoring the width hint lets the line shrink or grow with the dialog. Both hints take their
    // width from the font and not from the text, so eliding cannot feed back into the layout.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

QSize FittedLine::minimumSizeHint() const
{
    return {fontMetrics().averageCharWidth() * 10, QLabel::minimumSizeHint().height()};
}

QSize FittedLine::sizeHint() const
{
    return {fontMetrics().averageCharWidth() * 40, QLabel::sizeHint().height()};
}

void FittedLine::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

// Asks the subclass for the text that fits and sets it only when it differs, since setText() can
// trigger another layout pass. text() therefore holds the shortened form, and subclasses keep the
// full one themselves.
void FittedLine::refit()
{
    const QString shown = fitted(contentsRect().width() - 2 * margin());
    if (shown != text())
        setText(shown);
}

// ---- DocumentLine -----------------------------------------------------------------------------

void DocumentLine::setDocument(const QString& name, const QString& folder)
{
    m_name = name;
    m_folder = folder;
    m_isDocument = true;
    refit();
}

void DocumentLine::setMessage(const QString& message)
{
    m_name = message;
    m_folder.clear();
    m_isDocument = false;
    refit();
}

// A document is shortened in the middle, so both ends of its path stay readable; a message loses
// its end.
QString DocumentLine::fitted(int width) const
{
    return m_isDocument ? NameThenFolder(fontMetrics(), m_name, m_folder, width)
                        : fontMetrics().elidedText(m_name, Qt::ElideRight, width);
}

// ---- SummaryLine ------------------------------------------------------------------------------

SummaryLine::SummaryLine(QWidget* parent) : WrappingLabel(parent)
{
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SummaryLine::setFullText(const QString& text)
{
    // A repeated update with the same text stops here, so it causes no new layout and no
    // accessibility event.
    if (text == m_full)
        return;
    m_full = text;
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    updateGeometry();
    if (isVisible()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

// ---- PathComboBox -----------------------------------------------------------------------------

PathComboBox::PathComboBox(QWidget* parent) : QComboBox(parent)
{
    // A long path must not widen the dialog; entries elide instead.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(16);
    // A combo box does not own its delegate; the delegate's parent, this box, deletes it.
    setItemDelegate(new PathItemDelegate(this));
    connect(this, &QComboBox::currentIndexChanged, this, [this] { updateDescription(); });
}

// Marks an existing entry as a path and copies its text into the tool tip and description, so the
// text must be set first and this called again if it changes.
void PathComboBox::setPathItem(int index)
{
    if (index < 0 || index >= count())
        return;
    setItemData(index, true, kIsPathRole);
    setItemData(index, itemText(index), Qt::ToolTipRole);
    setItemData(index, itemText(index), Qt::AccessibleDescriptionRole);
    // Marking the current entry changes no index, so the constructor's connection would not
    // refresh the box's own description.
    if (index == currentIndex())
        updateDescription();
}

QString PathComboBox::shownText(int index, int width) const
{
    const QString title = itemText(index);
    if (!itemData(index, kIsPathRole).toBool())
        return fontMetrics().elidedText(title, Qt::ElideRight, width);
    QString name;
    QString folder;
    SplitPath(title, &name, &folder);
    return NameThenFolder(fontMetrics(), name, folder, width);
}

void PathComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The closed box is drawn by the style as usual, with just its text swapped for a version
    // fitted to the edit field. With no current entry the text stays as initStyleOption() filled
    // it.
    if (currentIndex() >= 0)
        option.currentText = shownText(currentIndex(), field.width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void PathComboBox::updateDescription()
{
    const bool isPath = currentIndex() >= 0 && itemData(currentIndex(), kIsPathRole).toBool();
    // For an entry that is not a path both texts become empty, which clears what an earlier path
    // left behind.
    const QString full = isPath ? itemText(currentIndex()) : QString();
    setToolTip(full);
    if (accessibleDescription() != full)
        setAccessibleDescription(full);
}
