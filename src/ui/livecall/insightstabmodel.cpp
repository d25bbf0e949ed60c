/*
 * Turns the linked analysis model's current summary into the Insights tab's display values. Each
 * getter reads the model afresh through summaryModel() on every call and caches nothing, so the
 * base class's changed() signal is the only refresh the QML needs.
 */
#include "ui/livecall/insightstabmodel.h"

#include "theme/statuscolors.h"
#include "theme/theme.h"
#include "session/summarymodel.h"
#include "ui/livecall/livecallformat.h"

#include <QVariantMap>

// Delegates with the objects Theme::create and StatusColors::create return, so QML can create the
// tab without arguments.
InsightsTabModel::InsightsTabModel(QObject *parent)
    : InsightsTabModel(*Theme::create(nullptr, nullptr), *StatusColors::create(nullptr, nullptr), parent)
{
}

InsightsTabModel::InsightsTabModel(Theme &theme, StatusColors &colors, QObject *parent)
    : LiveAnalysisTab(theme, colors, parent)
{
}

// Both the model and its current summary must exist; the sentiment and speaker getters below check
// this before dereferencing currentSummary().
bool InsightsTabModel::showsSentiment() const
{
    const SummaryModel *model = summaryModel();
    return model && model->currentSummary();
}

QString InsightsTabModel::sentimentSymbol() const
{
    return showsSentiment() ? LiveCallFormat::sentimentSymbol(summaryModel()->currentSummary()->sentiment.overall)
                            : QString();
}

QString InsightsTabModel::sentimentLabel() const
{
    return showsSentiment() ? LiveCallFormat::sentimentLabel(summaryModel()->currentSummary()->sentiment.overall)
                            : QString();
}

QString InsightsTabModel::scoreText() const
{
    return showsSentiment() ? LiveCallFormat::sentimentScoreText(summaryModel()->currentSummary()->sentiment.score)
                            : QString();
}

QVariantList InsightsTabModel::speakers() const
{
    QVariantList rows;
    if (!showsSentiment())
        return rows;
    // mid(0, speakersShown) takes at most three speakers, and all of them when there are fewer;
    // five speakers yield the first three rows.
    const QList<Speaker> shown = summaryModel()->currentSummary()->speakers.mid(0, LiveCallFormat::speakersShown);
    for (const Speaker &speaker : shown) {
        rows.append(QVariantMap{
            {QStringLiteral("name"), speaker.name},
            {QStringLiteral("role"), speaker.roleText()},
            {QStringLiteral("hasRole"), speaker.role.has_value()},
        });
    }
    return rows;
}

QVariantList InsightsTabModel::metrics() const
{
    QVariantList rows;
    const SummaryModel *model = summaryModel();
    // Without a model there are no rows at all, not even Duration.
    if (!model)
        return rows;
    auto row = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    rows.append(row(QStringLiteral("Duration"), model->durationText()));
    rows.append(row(QStringLiteral("Confidence"), model->confidenceText()));
    // The point count comes from summaryPoints(), not from the current summary, so it shows before
    // the first analysis arrives.
    rows.append(row(QStringLiteral("Key Points"), QString::number(model->summaryPoints().size())));
    // The Status row is added only once a summary exists, so the list holds three rows before the
    // first analysis and four after it.
    if (model->currentSummary())
        rows.append(row(QStringLiteral("Status"), QStringLiteral("Live Analysis")));
    return rows;
}
