#pragma once

#include "capture/zudicontroller.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class StatusColors;
class SummaryModel;
class Theme;

// What the analysis tabs of the call screen share: the call controller they
// are given and the session's live analysis reached through it (the call's
// socket controller and the analysis model it holds weakly). changed() fires
// whenever anything a tab shows may have changed: the call starting or
// ending, the analysis, or the theme.
class LiveAnalysisTab : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(ZudiController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool isLive READ isLive NOTIFY changed)
    Q_PROPERTY(bool hasSummaryModel READ hasSummaryModel NOTIFY changed)

public:
    LiveAnalysisTab(Theme &theme, StatusColors &colors, QObject *parent = nullptr);
    ~LiveAnalysisTab() override;

    ZudiController *controller() const { return m_controller; }
    void setController(ZudiController *controller);
    bool isLive() const;
    // The session's analysis, or null when a link is missing.
    SummaryModel *summaryModel() const;
    bool hasSummaryModel() const { return summaryModel() != nullptr; }

Q_SIGNALS:
    void controllerChanged();
    void changed();

protected:
    StatusColors &colors() const { return m_colors; }

private:
    void relink();

    Theme &m_theme;
    StatusColors &m_colors;
    QPointer<ZudiController> m_controller;
    QPointer<SummaryModel> m_linkedModel;
};
