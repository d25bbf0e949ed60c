/*
 * Splits the text once, in setText, into blocks kept only as start offsets in m_starts; block()
 * cuts a block out of the stored text when it is asked for. Each block is one row of the model,
 * under the role name blockText, and copy hands out the whole text.
 */
#include "ui/chat/longtextmodel.h"

#include <QClipboard>
#include <QGuiApplication>

LongTextModel::LongTextModel(QObject *parent) : QAbstractListModel(parent) {}

int LongTextModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : blockCount();
}

QVariant LongTextModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != Qt::DisplayRole)
        return {};
    return block(index.row());
}

QHash<int, QByteArray> LongTextModel::roleNames() const
{
    return {{Qt::DisplayRole, "blockText"}};
}

QString LongTextModel::block(int index) const
{
    // An index outside the blocks gives an empty string.
    if (index < 0 || index >= m_starts.size())
        return QString();
    const qsizetype start = m_starts.at(index);
    // A block ends where the next one starts, the last one at the end of the text.
    qsizetype end = index + 1 < m_starts.size() ? m_starts.at(index + 1) : m_text.size();
    // The line break that ends a block belongs between blocks, not in one.
    if (end > start && m_text.at(end - 1) == QLatin1Char('\n'))
        --end;
    return m_text.mid(start, end - start);
}

void LongTextModel::setText(const QString &text)
{
    // The check on m_starts lets the first call through even for empty text, which equals the
    // default m_text, so it still gets its one block.
    if (m_text == text && !m_starts.isEmpty())
        return;
    beginResetModel();
    m_text = text;
    m_starts.clear();
    // Line breaks plus one: "a\nb" and "a\n" both count 2, empty text 0.
    m_lineCount = text.isEmpty() ? 0 : int(text.count(QLatin1Char('\n')) + 1);
    qsizetype start = 0;
    while (start < text.size()) {
        m_starts.append(start);
        qsizetype end = start;
        qsizetype lines = 0;
        // Whole lines go in until there are 40 or the next would pass 2000 characters from the
        // block's start; lines of 100 characters plus a break (101 each) make blocks of 19 lines,
        // as 20 would reach 2020.
        while (end < text.size() && lines < blockLines) {
            const qsizetype lineBreak = text.indexOf(QLatin1Char('\n'), end);
            const qsizetype next = lineBreak < 0 ? text.size() : lineBreak + 1;
            if (next - start > blockCharacters) {
                // A line longer than a block is cut, between two characters.
                if (end == start) {
                    end = start + blockCharacters;
                    // A high surrogate at the cut would leave its pair split, so the block ends
                    // one character earlier and the pair starts the next block.
                    if (text.at(end - 1).isHighSurrogate())
                        --end;
                }
                break;
            }
            end = next;
            ++lines;
        }
        start = end;
    }
    // Empty text still has one block, an empty row, rather than none.
    if (text.isEmpty())
        m_starts.append(0);
    endResetModel();
    Q_EMIT textChanged();
}

void LongTextModel::copy() const
{
    QGuiApplication::clipboard()->setText(m_text);
}
