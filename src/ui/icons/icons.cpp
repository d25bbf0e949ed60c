/*
 * Maps the symbol names the screens use to bundled symbolic SVG file names, and resolves a name to
 * a resource URL. table() builds one hash on its first use and hands it out by reference, and
 * source() looks names up in it. A name not in the table is logged under its own category and
 * gives an empty URL, so the view draws nothing instead of failing. Several names share one file;
 * for example "clock" and "clock.fill" both give preferences-system-time-symbolic.svg.
 */
#include "ui/icons/icons.h"

#include <QLoggingCategory>

// A category of its own lets the missing-symbol warnings be filtered through QT_LOGGING_RULES; for
// example "com.lumenquay.icons.warning=false" silences them.
Q_LOGGING_CATEGORY(lcIcons, "com.lumenquay.icons")

const QHash<QString, QString> &Icons::table()
{
    // A function-local static is built once, on the first call, and C++ makes that initialisation
    // thread-safe; every later call returns the same hash. Keys are exact and case-sensitive, so
    // "Phone" or "phone " finds nothing. Adding a symbol needs an entry here and an SVG under that
    // file name in the resources; nothing here checks that the file exists. The direction symbols
    // ZudiRowFormat returns ("phone", "phone.arrow.down.left", "phone.arrow.up.right") must stay
    // keys here, or the history rows draw no icon.
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("brain.head.profile"), QStringLiteral("applications-science-symbolic.svg")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-default-symbolic.svg")},
        {QStringLiteral("circle"), QStringLiteral("radio-symbolic.svg")},
        {QStringLiteral("phone.fill"), QStringLiteral("call-start-symbolic.svg")},
        {QStringLiteral("phone.and.waveform"), QStringLiteral("audio-input-microphone-symbolic.svg")},
        {QStringLiteral("clock.fill"), QStringLiteral("preferences-system-time-symbolic.svg")},
        {QStringLiteral("gear"), QStringLiteral("emblem-system-symbolic.svg")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral("preferences-system-symbolic.svg")},
        {QStringLiteral("pip.enter"), QStringLiteral("focus-windows-symbolic.svg")},
        {QStringLiteral("pip.exit"), QStringLiteral("view-restore-symbolic.svg")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning-symbolic.svg")},
        {QStringLiteral("globe"), QStringLiteral("web-browser-symbolic.svg")},
        // The live call screen.
        {QStringLiteral("phone.down.fill"), QStringLiteral("call-stop-symbolic.svg")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause-symbolic.svg")},
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic.svg")},
        {QStringLiteral("shield.slash.fill"), QStringLiteral("security-low-symbolic.svg")},
        {QStringLiteral("lock.shield"), QStringLiteral("security-high-symbolic.svg")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic.svg")},
        {QStringLiteral("icloud.slash.fill"), QStringLiteral("network-offline-symbolic.svg")},
        {QStringLiteral("waveform"), QStringLiteral("audio-volume-high-symbolic.svg")},
        {QStringLiteral("network"), QStringLiteral("network-transmit-receive-symbolic.svg")},
        {QStringLiteral("gearshape.fill"), QStringLiteral("emblem-system-symbolic.svg")},
        {QStringLiteral("clock"), QStringLiteral("preferences-system-time-symbolic.svg")},
        {QStringLiteral("microphone.fill"), QStringLiteral("audio-input-microphone-symbolic.svg")},
        {QStringLiteral("doc.text"), QStringLiteral("x-office-document-symbolic.svg")},
        {QStringLiteral("text.quote"), QStringLiteral("media-view-subtitles-symbolic.svg")},
        {QStringLiteral("checklist"), QStringLiteral("view-list-bullet-symbolic.svg")},
        {QStringLiteral("bubble.left"), QStringLiteral("user-available-symbolic.svg")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("user-available-symbolic.svg")},
        {QStringLiteral("tag"), QStringLiteral("user-bookmarks-symbolic.svg")},
        {QStringLiteral("chart.bar"), QStringLiteral("network-cellular-signal-excellent-symbolic.svg")},
        {QStringLiteral("waveform.path.ecg"), QStringLiteral("microphone-sensitivity-high-symbolic.svg")},
        {QStringLiteral("chart.bar.doc.horizontal"), QStringLiteral("x-office-spreadsheet-symbolic.svg")},
        {QStringLiteral("person.2.fill"), QStringLiteral("system-users-symbolic.svg")},
        {QStringLiteral("chart.line.uptrend.xyaxis"), QStringLiteral("power-profile-performance-symbolic.svg")},
        {QStringLiteral("checkmark"), QStringLiteral("object-select-symbolic.svg")},
        {QStringLiteral("doc.on.clipboard"), QStringLiteral("edit-copy-symbolic.svg")},
        {QStringLiteral("mic.slash"), QStringLiteral("microphone-disabled-symbolic.svg")},
        {QStringLiteral("checkmark.circle.badge.questionmark"), QStringLiteral("dialog-question-symbolic.svg")},
        {QStringLiteral("person.circle"), QStringLiteral("avatar-default-symbolic.svg")},
        {QStringLiteral("calendar"), QStringLiteral("x-office-calendar-symbolic.svg")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic.svg")},
        {QStringLiteral("doc.fill"), QStringLiteral("text-x-generic-symbolic.svg")},
        {QStringLiteral("photo.fill"), QStringLiteral("image-x-generic-symbolic.svg")},
        {QStringLiteral("doc.text.fill"), QStringLiteral("accessories-text-editor-symbolic.svg")},
        {QStringLiteral("tablecells.fill"), QStringLiteral("x-office-spreadsheet-symbolic.svg")},
        {QStringLiteral("rectangle.stack.fill"), QStringLiteral("x-office-presentation-symbolic.svg")},
        {QStringLiteral("trash"), QStringLiteral("user-trash-symbolic.svg")},
        {QStringLiteral("heart.fill"), QStringLiteral("emote-love-symbolic.svg")},
        {QStringLiteral("chart.pie.fill"), QStringLiteral("power-profile-balanced-symbolic.svg")},
        {QStringLiteral("lock.fill"), QStringLiteral("system-lock-screen-symbolic.svg")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh-symbolic.svg")},
        {QStringLiteral("chart.bar.fill"), QStringLiteral("network-cellular-signal-excellent-symbolic.svg")},
        {QStringLiteral("message.fill"), QStringLiteral("user-available-symbolic.svg")},
        {QStringLiteral("star.message.fill"), QStringLiteral("starred-symbolic.svg")},
        {QStringLiteral("star.fill"), QStringLiteral("starred-symbolic.svg")},
        {QStringLiteral("star.circle.fill"), QStringLiteral("semi-starred-symbolic.svg")},
        {QStringLiteral("crown.fill"), QStringLiteral("security-high-symbolic.svg")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral("avatar-default-symbolic.svg")},
        {QStringLiteral("calendar.badge.plus"), QStringLiteral("x-office-calendar-symbolic.svg")},
        {QStringLiteral("info.circle"), QStringLiteral("help-about-symbolic.svg")},
        {QStringLiteral("info.circle.fill"), QStringLiteral("help-about-symbolic.svg")},
        {QStringLiteral("lightbulb.fill"), QStringLiteral("emoji-objects-symbolic.svg")},
        {QStringLiteral("ladybug.fill"), QStringLiteral("dialog-warning-symbolic.svg")},
        {QStringLiteral("arrow.up.circle.fill"), QStringLiteral("go-up-symbolic.svg")},
        {QStringLiteral("questionmark.circle.fill"), QStringLiteral("dialog-question-symbolic.svg")},
        {QStringLiteral("ellipsis.circle.fill"), QStringLiteral("view-more-horizontal-symbolic.svg")},
        {QStringLiteral("paperplane.fill"), QStringLiteral("mail-send-symbolic.svg")},
        {QStringLiteral("gauge.badge.plus"), QStringLiteral("power-profile-performance-symbolic.svg")},
        {QStringLiteral("brain"), QStringLiteral("applications-science-symbolic.svg")},
        {QStringLiteral("sparkles"), QStringLiteral("emoji-symbols-symbolic.svg")},
        {QStringLiteral("chevron.right"), QStringLiteral("go-next-symbolic.svg")},
        {QStringLiteral("brain.head.profile.fill"), QStringLiteral("applications-science-symbolic.svg")},
        {QStringLiteral("phone.slash"), QStringLiteral("call-stop-symbolic.svg")},
        {QStringLiteral("wrench"), QStringLiteral("applications-engineering-symbolic.svg")},
        {QStringLiteral("wrench.fill"), QStringLiteral("applications-engineering-symbolic.svg")},
        {QStringLiteral("wrench.and.screwdriver.fill"), QStringLiteral("applications-engineering-symbolic.svg")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("system-search-symbolic.svg")},
        {QStringLiteral("magnifyingglass.circle.fill"), QStringLiteral("system-search-symbolic.svg")},
        {QStringLiteral("envelope.fill"), QStringLiteral("mail-unread-symbolic.svg")},
        {QStringLiteral("envelope.circle.fill"), QStringLiteral("mail-unread-symbolic.svg")},
        {QStringLiteral("message.circle.fill"), QStringLiteral("user-available-symbolic.svg")},
        {QStringLiteral("location"), QStringLiteral("mark-location-symbolic.svg")},
        {QStringLiteral("xmark"), QStringLiteral("window-close-symbolic.svg")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("process-stop-symbolic.svg")},
        {QStringLiteral("chevron.down"), QStringLiteral("pan-down-symbolic.svg")},
        {QStringLiteral("eye"), QStringLiteral("view-reveal-symbolic.svg")},
        {QStringLiteral("eye.slash"), QStringLiteral("view-conceal-symbolic.svg")},
        {QStringLiteral("plus.message"), QStringLiteral("chat-message-new-symbolic.svg")},
        // The call history.
        {QStringLiteral("phone"), QStringLiteral("call-start-symbolic.svg")},
        {QStringLiteral("phone.arrow.down.left"), QStringLiteral("call-incoming-symbolic.svg")},
        {QStringLiteral("phone.arrow.up.right"), QStringLiteral("call-outgoing-symbolic.svg")},
        {QStringLiteral("phone.badge.plus"), QStringLiteral("call-start-symbolic.svg")},
        {QStringLiteral("calendar.badge.minus"), QStringLiteral("x-office-calendar-symbolic.svg")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("checkbox-checked-symbolic.svg")},
        // The mini window.
        {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop-symbolic.svg")},
        {QStringLiteral("chevron.up"), QStringLiteral("pan-up-symbolic.svg")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("go-down-symbolic.svg")},
    };
    // Returning a const reference avoids copying the hash on each lookup, and the reference stays
    // valid for the rest of the program.
    return symbols;
}

QUrl Icons::source(const QString &symbol) const
{
    // constFind does a single lookup and never detaches the shared hash. Both calls to table()
    // return the same object, so comparing against its cend() is valid.
    const auto file = table().constFind(symbol);
    if (file == table().cend()) {
        // Logged on every failed lookup, so a missing symbol drawn in a list warns once per row.
        qCWarning(lcIcons) << "no icon for the symbol" << symbol;
        // An empty QUrl; an Image given it loads nothing.
        return {};
    }
    // The prefix is the resource path the SVGs are bundled under; for example "gear" gives
    // qrc:/qt/qml/Lumenquay/ui/icons/emblem-system-symbolic.svg.
    return QUrl(QStringLiteral("qrc:/qt/qml/Lumenquay/ui/icons/") + *file);
}
