#pragma once

#include "capture/zudicontroller.h"
#include "ui/chat/chatplace.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class PostHogService;
class StatusColors;

// The mini window's bar and its state: the call's status, the four tabs, the
// call's controls, expanding and collapsing, closing, and the chat text being
// typed and where the chat's list stands (kept here so that they outlive the
// chat tab, which is made anew each time it is selected or the bar
// expanded). Lives as long as the window.
class MiniWindowFrame : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZudiController *zudiController READ zudiController WRITE setZudiController NOTIFY zudiControllerChanged)
    Q_PROPERTY(Tab selectedTab READ selectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QString selectedTabLabel READ selectedTabLabel NOTIFY selectedTabChanged)
    Q_PROPERTY(QString selectedTabSymbol READ selectedTabSymbol NOTIFY selectedTabChanged)
    Q_PROPERTY(QColor selectedTabColor READ selectedTabColor NOTIFY selectedTabChanged)
    // One map per tab, in order: name, symbol, color, isSelected.
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY selectedTabChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(QString chatInput READ chatInput WRITE setChatInput NOTIFY chatInputChanged)
    Q_PROPERTY(ChatPlace *chatPlace READ chatPlace CONSTANT)
    Q_PROPERTY(bool isLive READ isLive NOTIFY callChanged)
    Q_PROPERTY(bool isAudioPaused READ isAudioPaused NOTIFY callChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY callChanged)
    // The pause button's symbol: resume while paused.
    Q_PROPERTY(QString pauseSymbol READ pauseSymbol NOTIFY callChanged)
    Q_PROPERTY(QColor pauseColor READ pauseColor NOTIFY callChanged)
    Q_PROPERTY(QString expandSymbol READ expandSymbol NOTIFY isExpandedChanged)

public:
    enum class Tab { Summary, Chat, Actions, Insights };
    Q_ENUM(Tab)

    explicit MiniWindowFrame(QObject *parent = nullptr);
    MiniWindowFrame(PostHogService &analytics, StatusColors &colors, QObject *parent = nullptr);

    // The tab's name, also its label and the analytics value: "Summary",
    // "Chat", "Actions", "Insights".
    static QString rawValue(Tab tab);
    static std::optional<Tab> tabFromRawValue(const QString &raw);
    static QString symbol(Tab tab);
    QColor color(Tab tab) const;

    ZudiController *zudiController() const { return m_zudiController; }
    void setZudiController(ZudiController *controller);
    Tab selectedTab() const { return m_selectedTab; }
    QString selectedTabLabel() const { return rawValue(m_selectedTab); }
    QString selectedTabSymbol() const { return symbol(m_selectedTab); }
    QColor selectedTabColor() const { return color(m_selectedTab); }
    QVariantList tabs() const;
    bool isExpanded() const { return m_isExpanded; }
    QString chatInput() const { return m_chatInput; }
    void setChatInput(const QString &text);
    ChatPlace *chatPlace() const { return m_chatPlace; }
    bool isLive() const;
    bool isAudioPaused() const;
    QString statusText() const;
    QString pauseSymbol() const;
    QColor pauseColor() const;
    QString expandSymbol() const;

    // A tab button: selects it, expands a collapsed bar (a tab never collapses
    // it) and sends "Mini Window Tab Selected", also for the selected tab.
    Q_INVOKABLE void selectTab(const QString &name);
    Q_INVOKABLE void toggleExpanded();
    // The close button: "CloseUtilityWindow", which the manager answers by
    // hiding the window; the frame's state stays with it.
    Q_INVOKABLE void closeWindow();
    Q_INVOKABLE void togglePause();
    // Start or end the call; nothing while the usage limit is reached.
    Q_INVOKABLE void toggleZudi();

Q_SIGNALS:
    void zudiControllerChanged();
    void selectedTabChanged();
    void isExpandedChanged();
    void chatInputChanged();
    void callChanged();

private:
    PostHogService &m_analytics;
    StatusColors &m_colors;
    QPointer<ZudiController> m_zudiController;
    bool m_shownPaused = false;
    Tab m_selectedTab = Tab::Summary;
    bool m_isExpanded = false;
    QString m_chatInput;
    ChatPlace *m_chatPlace;
};
