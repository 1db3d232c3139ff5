/*
 * Puts mnemonic marks into the action texts of a menu or bar, then does the same for submenus,
 * each with its own set of taken letters. A first pass collects the letters already marked, so an
 * existing mark wins even over an earlier entry without one. The second pass chooses letters for
 * the rest in order.
 */
#include "Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QSet>
#include <QWidget>

namespace velora::kit {

namespace {

// The index of the mnemonic mark in a Qt text ('&' not doubled), or -1.
qsizetype markIn(const QString& text)
{
    // In "A && &B" the pair at index 2 is skipped and the mark at 5 is found. A lone & at the very
    // end marks nothing, so the loop stops before it.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] != QLatin1Char('&'))
            return i;
        ++i;
    }
    return -1;
}

// The letter chosen for `text`, as an index into it, or -1 when every letter is taken.
qsizetype choose(const QString& text, const QSet<QChar>& taken)
{
    const auto free = [&](qsizetype i) {
        return text[i].isLetterOrNumber() && text[i] != QLatin1Char('&') && !taken.contains(text[i].toLower());
    };
    // Word starts go first: with "s" taken, "Save As" gives index 5, and the text becomes "Save
    // &As". With "a" taken too, the second loop gives the "v" at index 2.
    for (qsizetype i = 0; i < text.size(); ++i)
        if ((i == 0 || text[i - 1].isSpace()) && free(i))
            return i;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (free(i) && (i == 0 || text[i - 1] != QLatin1Char('&')))
            return i;
    return -1;
}

} // namespace

void assignMnemonics(QWidget& menuOrBar)
{
    QSet<QChar> taken;
    const QList<QAction*> actions = menuOrBar.actions();
    for (const QAction* action : actions)
        if (const qsizetype mark = markIn(action->text()); mark >= 0)
            taken.insert(action->text()[mark + 1].toLower());
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        if (markIn(action->text()) < 0) {
            const QString text = action->text();
            if (const qsizetype at = choose(text, taken); at >= 0) {
                taken.insert(text[at].toLower());
                action->setText(text.left(at) + QLatin1Char('&') + text.mid(at));
            }
        }
        if (QMenu* menu = action->menu())
            assignMnemonics(*menu);
    }
}

} // namespace velora::kit
