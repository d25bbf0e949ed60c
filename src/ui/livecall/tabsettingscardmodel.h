#pragma once

#include "theme/statuscolors.h"
#include "capture/zudicontroller.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class PostHogService;
class Theme;

// The "Zudi Insights" card: which of its six tabs is shown, the tab bar's
// look, the live badge, and the analytics of a tab press.
class TabSettingsCardModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZudiController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(MainTab selectedTab READ selectedTab NOTIFY selectedTabChanged)
    // One map per tab, in bar order: tab, title, icon, isSelected, iconColor,
    // titleColor, fill and outline (the selected tab's edge in its own tone,
    // which stands out from the card where the fill under white would not).
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY tabsChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY badgeChanged)
    Q_PROPERTY(QColor badgeColor READ badgeColor NOTIFY badgeChanged)

public:
    enum class MainTab { Summary, Transcript, Actions, Comments, Topics, Insights };
    Q_ENUM(MainTab)

    explicit TabSettingsCardModel(QObject *parent = nullptr);
    TabSettingsCardModel(PostHogService &analytics, Theme &theme, StatusColors &colors, QObject *parent = nullptr);

    static const QList<MainTab> &allTabs();
    // The title, also the raw value: "Summary", "Transcript", ...
    static QString rawValue(MainTab tab);
    // Exactly the six titles, with their capitals.
    static std::optional<MainTab> fromRawValue(const QString &raw);
    static QString icon(MainTab tab);
    static StatusColors::Tone tone(MainTab tab);

    ZudiController *controller() const { return m_controller; }
    void setController(ZudiController *controller);
    MainTab selectedTab() const { return m_selectedTab; }
    QVariantList tabs() const;
    QString badgeText() const;
    QColor badgeColor() const;

    // A tab button was pressed, also the selected one: shows it and sends
    // "Insight Tab Selected".
    Q_INVOKABLE void selectTab(TabSettingsCardModel::MainTab tab);

Q_SIGNALS:
    void controllerChanged();
    void selectedTabChanged();
    void tabsChanged();
    void badgeChanged();

private:
    PostHogService &m_analytics;
    Theme &m_theme;
    StatusColors &m_colors;
    QPointer<ZudiController> m_controller;
    MainTab m_selectedTab = MainTab::Summary;
};
