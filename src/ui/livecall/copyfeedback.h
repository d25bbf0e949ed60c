#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>

class StatusColors;
class Theme;

// The copy button of the call screen's tabs: puts a document on the clipboard
// and shows "Copied!" for two seconds. Every copy schedules its own return to
// "Copy", so after quick repeated copies the label returns two seconds after
// the first of them. The label's text, symbol and colours follow whether the
// tab has something to copy and whether the feedback shows.
class CopyFeedback : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the tabs that copy")
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY changed)
    Q_PROPERTY(bool showCopyFeedback READ showCopyFeedback NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QColor foreground READ foreground NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds defaultFeedbackDuration{2000};

    CopyFeedback(Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    bool showCopyFeedback() const { return m_showCopyFeedback; }
    void setFeedbackDuration(std::chrono::milliseconds duration) { m_duration = duration; }

    QString text() const;
    QString symbol() const;
    QColor foreground() const;
    QColor background() const;

    // Clears the clipboard, puts the document on it as plain text and shows
    // the feedback.
    void copy(const QString &document);

Q_SIGNALS:
    void changed();

private:
    void setShowCopyFeedback(bool show);

    Theme &m_theme;
    StatusColors &m_colors;
    bool m_isEnabled = false;
    bool m_showCopyFeedback = false;
    std::chrono::milliseconds m_duration = defaultFeedbackDuration;
};
