#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A long text (a reply of ten thousand lines, a tool result of a megabyte) as
// a list of blocks, so that a reader lays out only the blocks in view. Blocks
// end at line breaks where they can and never split a surrogate pair.
class LongTextModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int blockCount READ blockCount NOTIFY textChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY textChanged)
    Q_PROPERTY(int characterCount READ characterCount NOTIFY textChanged)

public:
    static constexpr qsizetype blockLines = 40;
    static constexpr qsizetype blockCharacters = 2000;

    explicit LongTextModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    int blockCount() const { return int(m_starts.size()); }
    int lineCount() const { return m_lineCount; }
    int characterCount() const { return int(m_text.size()); }
    QString block(int index) const;

    // Puts the whole text on the clipboard.
    Q_INVOKABLE void copy() const;

Q_SIGNALS:
    void textChanged();

private:
    QString m_text;
    QList<qsizetype> m_starts;
    int m_lineCount = 0;
};
