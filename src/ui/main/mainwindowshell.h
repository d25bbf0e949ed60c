#pragma once

#include "account/usermodel.h"
#include "agent/chatcontroller.h"
#include "agent/sidebaritem.h"
#include "capture/zudicontroller.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <optional>

class PostHogService;

// The signed-in main window's behaviour: the selected sidebar page, the
// model-loading panel that stands in for it, the mini-window button, the
// "toggleUtilityWindow" command and minimising the main window during a call,
// the account panel's user, and the analytics each of these sends.
//
// The mini window's manager joins through utilityWindowToggleRequested() and
// utilityWindowShowRequested() and reports its visibility back through
// isUtilityWindowVisible. The chat controller that the call page and the mini
// window share belongs here too (chatController), made with the shell and gone
// with it.
class MainWindowShell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZudiController *zudiController READ zudiController WRITE setZudiController NOTIFY zudiControllerChanged)
    // The main window, whose minimising the shell follows.
    Q_PROPERTY(QWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // The signed-in user (a userModel), or nothing.
    Q_PROPERTY(QVariant user READ user WRITE setUser NOTIFY userChanged)
    // The one chat of the window: the call page's chat box and the mini window show it.
    Q_PROPERTY(ChatController *chatController READ chatController CONSTANT)

    Q_PROPERTY(QString selectedItem READ selectedItem NOTIFY selectedItemChanged)
    // One map per sidebar item, in order: title and symbol. The list never
    // changes, so a selection redraws two rows instead of making them all anew;
    // a row reads its selection from selectedItem.
    Q_PROPERTY(QVariantList sidebarRows READ sidebarRows CONSTANT)
    // The model-loading panel takes the page's place while the speech models
    // are prepared, whatever the selection.
    Q_PROPERTY(bool showsInitialization READ showsInitialization NOTIFY showsInitializationChanged)
    // What the detail column shows.
    Q_PROPERTY(Page page READ page NOTIFY pageChanged)

    Q_PROPERTY(bool isUtilityWindowVisible READ isUtilityWindowVisible WRITE setUtilityWindowVisible NOTIFY isUtilityWindowVisibleChanged)
    Q_PROPERTY(QString utilityWindowButtonText READ utilityWindowButtonText NOTIFY isUtilityWindowVisibleChanged)
    Q_PROPERTY(QString utilityWindowButtonSymbol READ utilityWindowButtonSymbol NOTIFY isUtilityWindowVisibleChanged)
    Q_PROPERTY(double utilityWindowButtonFillOpacity READ utilityWindowButtonFillOpacity NOTIFY isUtilityWindowVisibleChanged)

    Q_PROPERTY(bool hasUser READ hasUser NOTIFY userChanged)

public:
    enum class Page { Initialization, ZudiControl, ZudiHistory, Integrations, Settings };
    Q_ENUM(Page)

    explicit MainWindowShell(QObject *parent = nullptr);
    explicit MainWindowShell(PostHogService &analytics, QObject *parent = nullptr);

    ZudiController *zudiController() const { return m_zudiController; }
    void setZudiController(ZudiController *controller);
    QWindow *window() const { return m_window; }
    void setWindow(QWindow *window);
    QVariant user() const;
    void setUser(const QVariant &user);
    ChatController *chatController() const { return m_chatController; }

    QString selectedItem() const { return rawValue(m_selectedItem); }
    QVariantList sidebarRows() const;
    bool showsInitialization() const;
    Page page() const;

    bool isUtilityWindowVisible() const { return m_isUtilityWindowVisible; }
    void setUtilityWindowVisible(bool visible);
    QString utilityWindowButtonText() const;
    QString utilityWindowButtonSymbol() const;
    double utilityWindowButtonFillOpacity() const;

    bool hasUser() const { return m_user.has_value(); }

    static QString symbol(SidebarItem item);

    // The shell is on screen: "Screen Viewed" for the window, then for the page.
    Q_INVOKABLE void appeared();
    // A row was clicked, also the selected one: selects it and sends
    // "Navigation"; a new page then sends its "Screen Viewed".
    Q_INVOKABLE void selectSidebarItem(const QString &title);
    // How strongly a sidebar row draws its icon and its title.
    Q_INVOKABLE static double sidebarIconOpacity(bool selected) { return selected ? 1.0 : 0.7; }
    Q_INVOKABLE static double sidebarTextOpacity(bool selected) { return selected ? 1.0 : 0.8; }
    Q_INVOKABLE void trackScreen(const QString &screenName);
    // The mini-window button.
    Q_INVOKABLE void toggleUtilityWindow();
    // The "toggleUtilityWindow" command: the same toggle, without analytics.
    void handleUtilityWindowShortcut();
    // A window was minimised: during a live call with auto-show on, the main
    // window's minimising shows the mini window.
    void handleWindowMinimized(QObject *object);
    static bool shouldAutoShowUtilityWindow(bool callIsLive, bool autoShowEnabled);
    Q_INVOKABLE void userProfileTapped();

Q_SIGNALS:
    void zudiControllerChanged();
    void windowChanged();
    void userChanged();
    void selectedItemChanged();
    void showsInitializationChanged();
    void pageChanged();
    void isUtilityWindowVisibleChanged();
    // For the mini window's manager: hide a visible mini window, show a hidden one.
    void utilityWindowToggleRequested();
    // For the mini window's manager: show it, or bring it to the front again.
    void utilityWindowShowRequested();

private:
    void onInitializingChanged();
    bool isMainWindow(QWindow *window) const;
    bool autoShowEnabled() const;
    bool callIsLive() const;

    PostHogService &m_analytics;
    ChatController *m_chatController;
    QPointer<ZudiController> m_zudiController;
    QPointer<QWindow> m_window;
    std::optional<UserModel> m_user;
    SidebarItem m_selectedItem = SidebarItem::zudiControl;
    bool m_showsInitialization = false;
    bool m_isUtilityWindowVisible = false;
};
