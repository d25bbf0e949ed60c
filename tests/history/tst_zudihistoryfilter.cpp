// What the call-history table shows: the calls a search keeps and their
// order, and the list model that derives its rows at once for a small list
// and in the background for a large one.
#include <QSignalSpy>
#include <QtTest>

#include "history/zudihistorylistmodel.h"

namespace {
UserZudiData call(const QString &id, const QString &createdAt, const QString &status = "completed",
                  const QString &direction = "outbound", std::optional<QString> transcript = std::nullopt,
                  std::optional<double> seconds = std::nullopt, std::optional<double> zudiDuration = std::nullopt)
{
    UserZudiData c;
    c.id = id;
    c.createdAt = createdAt;
    c.status = status;
    c.direction = direction;
    if (transcript) {
        c.transcription = ZudiTranscriptionData{};
        c.transcription->text = transcript;
    }
    c.durationSeconds = seconds;
    c.zudiDuration = zudiDuration;
    return c;
}

QStringList ids(const QList<UserZudiData> &calls, const QList<int> &rows)
{
    QStringList result;
    for (int row : rows)
        result << calls.at(row).id;
    return result;
}

QStringList apply(const QList<UserZudiData> &calls, const QString &search, ZudiSortOrder order)
{
    return ids(calls, *ZudiHistoryFilter::apply(calls, *ZudiHistoryFilter::sortKeys(calls), search, order));
}

// A list in the backend's order.
QList<UserZudiData> sample()
{
    UserZudiData summarised = call("c4", "2024-05-01T09:00:00Z", "completed", "outbound");
    summarised.summary = ZudiSummaryData{};
    summarised.summary->content = "pricing discussed";
    return {
        call("c1", "2024-05-03T10:00:00Z", "completed", "inbound", R"({"fullText":"renewal of the Acme contract"})", 300),
        call("c2", "2024-05-02T10:00:00Z", "failed", "outbound", "  ", std::nullopt, 60),
        call("c3", "2024-05-04T10:00:00Z", "in_progress", "OUTBOUND", std::nullopt),
        summarised,
        call("c5", "2024-05-01T10:00:00Z", "completed", "inbound", "plain words about Acme onboarding", 300),
    };
}

QList<UserZudiData> large(int count, int first = 0)
{
    QList<UserZudiData> calls;
    const QString filler = QString("Dana: the renewal and the onboarding schedule. ").repeated(60);
    for (int i = first; i < first + count; ++i) {
        calls << call(QStringLiteral("call-%1").arg(i), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i * 977).toString(Qt::ISODate),
                      i % 3 ? "completed" : "failed", i % 2 ? "inbound" : "outbound",
                      filler + (i % 10 == 0 ? QStringLiteral("needle-%1").arg(i) : QString()), double((i * 37) % 500));
    }
    return calls;
}

// What a view holds of the model: the call of every row, read again whenever
// the model says its rows changed, and never otherwise.
class ViewOfRows : public QObject
{
public:
    explicit ViewOfRows(const ZudiHistoryListModel &model) : m_model(model)
    {
        connect(&model, &QAbstractItemModel::modelReset, this, &ViewOfRows::read);
        connect(&model, &QAbstractItemModel::layoutChanged, this, &ViewOfRows::read);
        connect(&model, &QAbstractItemModel::rowsInserted, this, &ViewOfRows::read);
        connect(&model, &QAbstractItemModel::rowsRemoved, this, &ViewOfRows::read);
        connect(&model, &QAbstractItemModel::rowsMoved, this, &ViewOfRows::read);
        connect(&model, &QAbstractItemModel::dataChanged, this, &ViewOfRows::read);
        read();
    }

    const QStringList &ids() const { return m_ids; }

    // Every row the model offers points into the list it reads and holds the
    // call the view shows there: a click on what is shown opens that call.
    bool matchesModel(QString *why) const
    {
        const QList<int> &rows = m_model.rows();
        if (m_model.rowCount() != m_ids.size()) {
            *why = QStringLiteral("%1 rows, the view shows %2").arg(m_model.rowCount()).arg(m_ids.size());
            return false;
        }
        for (int row = 0; row < rows.size(); ++row) {
            if (rows.at(row) < 0 || rows.at(row) >= m_model.calls().size()) {
                *why = QStringLiteral("row %1 points at %2 of a list of %3").arg(row).arg(rows.at(row)).arg(m_model.calls().size());
                return false;
            }
            const UserZudiData *call = m_model.callAt(row);
            if (!call || call->id != m_ids.at(row)) {
                *why = QStringLiteral("row %1 holds %2, the view shows %3").arg(row).arg(call ? call->id : "nothing", m_ids.at(row));
                return false;
            }
        }
        return true;
    }

private:
    void read()
    {
        m_ids.clear();
        for (int row = 0; row < m_model.rowCount(); ++row)
            m_ids << m_model.data(m_model.index(row), ZudiHistoryListModel::CallIdRole).toString();
    }

    const ZudiHistoryListModel &m_model;
    QStringList m_ids;
};
} // namespace

class ZudiHistoryFilterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("empty keeps every call") << "" << QStringList{"c1", "c2", "c3", "c4", "c5"};
        QTest::newRow("direction, any case") << "INB" << QStringList{"c1", "c5"};
        QTest::newRow("id") << "c3" << QStringList{"c3"};
        QTest::newRow("status") << "progress" << QStringList{"c3"};
        QTest::newRow("a word of the transcript") << "acme" << QStringList{"c1", "c5"};
        QTest::newRow("the transcript's JSON keys too") << "fullText" << QStringList{"c1"};
        QTest::newRow("spaces are searched, not trimmed") << "  " << QStringList{"c2"};
        QTest::newRow("the summary is not searched") << "pricing" << QStringList{};
        QTest::newRow("no match") << "zebra" << QStringList{};
    }

    void search()
    {
        QFETCH(QString, search);
        QStringList kept = apply(sample(), search, ZudiSortOrder::DateAscending);
        // The order is the date's; the kept set is what counts here.
        kept.sort();
        QTEST(kept, "kept");
    }

    void order_data()
    {
        QTest::addColumn<ZudiSortOrder>("order");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("newest first") << ZudiSortOrder::DateDescending << QStringList{"c3", "c1", "c2", "c5", "c4"};
        QTest::newRow("oldest first") << ZudiSortOrder::DateAscending << QStringList{"c4", "c5", "c2", "c1", "c3"};
        // c3 and c4 have no duration (0); c1 and c5 tie and keep their order.
        QTest::newRow("duration") << ZudiSortOrder::Duration << QStringList{"c3", "c4", "c2", "c1", "c5"};
        QTest::newRow("status") << ZudiSortOrder::Status << QStringList{"c1", "c4", "c5", "c2", "c3"};
    }

    void order()
    {
        QFETCH(ZudiSortOrder, order);
        QTEST(apply(sample(), QString(), order), "expected");
    }

    // Dates order by the instant they name, not by their characters.
    void datesOrderByInstant()
    {
        const QList<UserZudiData> calls = {
            call("berlin-noon", "2024-05-01T12:00:00+02:00"), // 10:00 UTC
            call("utc-eleven", "2024-05-01T11:00:00Z"),
            call("unreadable", "yesterday"),
            call("half-past", "2024-05-01T10:00:00.5Z"),
            call("no-zone", "2024-05-01T23:00:00"),
            call("on-the-hour", "2024-05-01T10:00:00.000000Z"),
        };
        QCOMPARE(apply(calls, {}, ZudiSortOrder::DateDescending),
                 (QStringList{"utc-eleven", "half-past", "berlin-noon", "on-the-hour", "unreadable", "no-zone"}));
        // Equal instants keep the list's order; unreadable dates come last here too.
        QCOMPARE(apply(calls, {}, ZudiSortOrder::DateAscending),
                 (QStringList{"berlin-noon", "on-the-hour", "half-past", "utc-eleven", "unreadable", "no-zone"}));
    }

    // By code point after canonical composition, capitals first, no locale.
    void statusOrder()
    {
        const QList<UserZudiData> calls = {call("a", "", "completed"), call("b", "", "Completed"),
                                           call("c", "", QString::fromUtf8("e\u0301tape")),
                                           call("d", "", QString::fromUtf8("\u00e9tape")), call("e", "", "")};
        QCOMPARE(apply(calls, {}, ZudiSortOrder::Status), (QStringList{"e", "b", "a", "c", "d"}));
    }

    // Every sort starts from the list's order: Duration then back to Date
    // gives what Date gave before.
    void sortsStartAgainFromTheList()
    {
        const QList<UserZudiData> calls = sample();
        ZudiHistoryListModel model;
        model.setCalls(calls);
        const QList<int> first = model.rows();
        model.setSortOrder(ZudiSortOrder::Duration);
        QVERIFY(model.rows() != first);
        model.setSortOrder(ZudiSortOrder::DateDescending);
        QCOMPARE(model.rows(), first);
    }

    void modelRoles()
    {
        ZudiHistoryListModel model;
        QList<UserZudiData> calls = sample();
        calls[0].summary = ZudiSummaryData{};
        calls[0].summary->actionItems = QStringList{"a", "b", "c"};
        calls[0].messageCount = 7;
        model.setCalls(calls);
        model.setSortOrder(ZudiSortOrder::DateAscending);
        // c4 c5 c2 c1 c3
        const QModelIndex c1 = model.index(3);
        QCOMPARE(model.data(c1, ZudiHistoryListModel::CallIdRole).toString(), QStringLiteral("c1"));
        QCOMPARE(model.data(c1, ZudiHistoryListModel::IsEvenRole).toBool(), false);
        QCOMPARE(model.data(model.index(0), ZudiHistoryListModel::IsEvenRole).toBool(), true);
        QCOMPARE(model.data(c1, ZudiHistoryListModel::ActionItemCountRole).toInt(), 3);
        QCOMPARE(model.data(c1, ZudiHistoryListModel::MessageCountRole).toLongLong(), 7);
        QCOMPARE(model.data(c1, ZudiHistoryListModel::FormattedDurationRole).toString(), QStringLiteral("5:00"));
        QCOMPARE(model.data(c1, ZudiHistoryListModel::CallRole).value<UserZudiData>().id, QStringLiteral("c1"));
        QCOMPARE(model.data(model.index(0), ZudiHistoryListModel::ActionItemCountRole).toInt(), 0);
        QVERIFY(!model.data(model.index(5), ZudiHistoryListModel::CallIdRole).isValid());
    }

    // A large list is derived in the background; a derivation overtaken by a
    // newer search is dropped, and the rows are those of the newest.
    void largeListsDeriveInTheBackground()
    {
        const QList<UserZudiData> calls = large(3000);
        ZudiHistoryListModel model;
        QSignalSpy derived(&model, &ZudiHistoryListModel::rowsDerived);
        model.setCalls(calls);
        QVERIFY(model.isUpdating());
        QVERIFY(derived.wait());
        QCOMPARE(model.count(), 3000);

        derived.clear();
        model.setSearchText("renewal");
        model.setSearchText("needle-2");
        model.setSortOrder(ZudiSortOrder::Duration);
        QTRY_VERIFY(!model.isUpdating());
        const QStringList expected = apply(calls, "needle-2", ZudiSortOrder::Duration);
        QCOMPARE(ids(calls, model.rows()), expected);
        QVERIFY(expected.size() > 5);
        // Nothing older arrives after the newest.
        const int derivations = int(derived.count());
        QTest::qWait(200);
        QCOMPARE(derived.count(), derivations);
        QCOMPARE(ids(calls, model.rows()), expected);
    }

    // A refresh replaces a large list while its rows are worked out in the
    // background: until the new rows are in place, every row still reads the
    // call the view shows, never a position of the new list (past its end
    // when calls were deleted, another call when the order moved).
    void replacedListKeepsItsRowsUntilTheNewOnes_data()
    {
        QTest::addColumn<QList<UserZudiData>>("replacement");
        QTest::addColumn<QString>("search");
        QTest::addColumn<ZudiSortOrder>("order");
        const QList<UserZudiData> calls = large(3000);
        QTest::newRow("calls deleted on the server") << calls.mid(0, 1200) << "" << ZudiSortOrder::DateDescending;
        QTest::newRow("calls deleted, while searching") << calls.mid(0, 1200) << "needle" << ZudiSortOrder::DateDescending;
        // The backend's newest call first, the oldest gone: same length, every position moved.
        QTest::newRow("a new call on top") << (large(1, 3000) + calls.mid(0, 2999)) << "" << ZudiSortOrder::DateAscending;
        QList<UserZudiData> reversed(calls.crbegin(), calls.crend());
        QTest::newRow("same calls, another order") << reversed << "renewal" << ZudiSortOrder::Duration;
    }

    void replacedListKeepsItsRowsUntilTheNewOnes()
    {
        QFETCH(QList<UserZudiData>, replacement);
        QFETCH(QString, search);
        QFETCH(ZudiSortOrder, order);
        ZudiHistoryListModel model;
        model.setCalls(large(3000));
        model.setSearchText(search);
        model.setSortOrder(order);
        QTRY_VERIFY(!model.isUpdating());
        const ViewOfRows view(model);
        QVERIFY(view.ids().size() > 100);

        model.setCalls(replacement);
        QVERIFY(model.isUpdating()); // the background path
        QString why;
        QVERIFY2(view.matchesModel(&why), qPrintable(why));

        QTRY_VERIFY(!model.isUpdating());
        QVERIFY2(view.matchesModel(&why), qPrintable(why));
        QCOMPARE(view.ids(), apply(replacement, search, order));
    }

    void cancelledDerivationStops()
    {
        const QList<UserZudiData> calls = large(2000);
        int checks = 0;
        const auto result = ZudiHistoryFilter::apply(calls, *ZudiHistoryFilter::sortKeys(calls), "renewal",
                                                     ZudiSortOrder::DateDescending, [&checks] { return ++checks > 2; });
        QVERIFY(!result);
        QCOMPARE(checks, 3);
    }
};

QTEST_GUILESS_MAIN(ZudiHistoryFilterTest)
#include "tst_zudihistoryfilter.moc"
