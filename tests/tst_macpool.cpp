#include "macpool/macpool.h"
#include "support/testpgserver.h"

#include <QDateTime>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int CLAIMERS = 8;
constexpr int EACH = 500;

// The child of killedClaimer: claims and confirms one address after the other, printing
// each confirmed one, until it is killed or the pool is used up.
int claimForever(const QString &url)
{
    MacPool pool(url);
    QString error;
    for (;;) {
        const QStringList mac = pool.claim(1, "doomed", "op", error);
        if (mac.isEmpty() || !pool.confirm(mac.first(), {{}, 1, "R5530", "", "doomed"}, error))
            return 1;
        std::printf("%s\n", qPrintable(mac.first()));
        std::fflush(stdout);
    }
}

QSet<QString> usedAddresses(MacPool &pool, const QString &operatorName = {})
{
    MacFilter used;
    used.isUsed = 1;
    used.operatorName = operatorName;
    QString error;
    QSet<QString> macs;
    for (int page = 1, pages = pool.countPages(used, error); page <= pages; ++page)
        for (const MacRow &row : pool.page(page, used, error))
            macs << row.MacAddr;
    return macs;
}
} // namespace

class TestMacPool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void urls_data();
    void urls();
    void claimRules_data() { backends(); }
    void claimRules();
    void manyClaimers_data() { backends(); }
    void manyClaimers();
    void killedClaimer_data() { backends(); }
    void killedClaimer();
    void journal_data() { backends(); }
    void journal();
    void writersKilledBeforeConfirm_data() { backends(); }
    void writersKilledBeforeConfirm();
    void generationAndPages_data() { backends(); }
    void generationAndPages();

private:
    void backends();
    // A new empty pool of the row's backend holding `count` addresses from 90:7E:BA:00:00:00.
    QString freshPool(int count);

    std::unique_ptr<TestPgServer> server;
    std::unique_ptr<QTemporaryDir> files;
    int serial = 0;
};

void TestMacPool::initTestCase()
{
    server = std::make_unique<TestPgServer>();
    QVERIFY2(server->failure().isEmpty(), qPrintable(server->failure()));
    files = std::make_unique<QTemporaryDir>();
}

void TestMacPool::backends()
{
    QTest::addColumn<bool>("postgres");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

QString TestMacPool::freshPool(int count)
{
    QFETCH(bool, postgres);
    const QString url =
        postgres ? server->url() : "sqlite:" + files->filePath(QString("pool%1.db").arg(serial++));
    MacPool pool(url, QString(), MissingPoolFile::Create);
    QString error;
    if (postgres)
        QSqlQuery(QSqlDatabase::database(pool.connectionName()))
            .exec("DROP TABLE IF EXISTS mavo_rfid_mac, mavo_rfid_mac_claim");
    [&] {
        QVERIFY2(pool.isOpen() && pool.createTables(error), qPrintable(pool.openError() + error));
        QVERIFY2(count == 0 || pool.generate({0x907EBA000000ULL, count, 1}, "", error),
                 qPrintable(error));
    }();
    return url;
}

void TestMacPool::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("parsed"); // host|port|user|database|password, or the refusal

    QTest::newRow("socket folder, percent-encoded")
        << "postgresql://postgres@%2Fvar%2Frun%2Fpostgresql:5432/macpool"
        << "/var/run/postgresql|5432|postgres|macpool|";
    QTest::newRow("password refused") << "postgres://line:s%40cret@db.local/pool"
                                      << "~/.pgpass或PGPASSFILE";
    QTest::newRow("no user") << "postgresql://db.local/pool"
                             << "postgresql://用户@主机";
    QTest::newRow("other scheme") << "mysql://u@h/p"
                                  << "不认识的地址池URL";
}

void TestMacPool::urls()
{
    QFETCH(QString, url);
    QFETCH(QString, parsed);
    MacPoolUrl where;
    QString error;
    const bool ok = MacPoolUrl::parse(url, where, error);
    const QString got = QStringList{where.host, QString::number(where.port), where.user,
                                    where.database, where.password}
                            .join('|');
    QVERIFY2(ok ? got == parsed : error.contains(parsed), qPrintable(got + error));
    QVERIFY(where.password.isEmpty() || !where.redacted().contains(where.password));
}

void TestMacPool::claimRules()
{
    const QString url = freshPool(5);
    MacPool a(url), b(url);
    QString error;
    QCOMPARE(a.claim(2, "s1", "li", error),
             (QStringList{"90:7E:BA:00:00:00", "90:7E:BA:00:00:01"}));
    QCOMPARE(b.claim(1, "s2", "wu", error), QStringList{"90:7E:BA:00:00:02"});
    QVERIFY(!b.confirm("90:7E:BA:00:00:00", {}, error) && error.contains("不是本工位"));
    QVERIFY2(a.confirm("90:7E:BA:00:00:00", {{}, 1, "R5530", "BC1", "li"}, error),
             qPrintable(error));
    QVERIFY(!a.confirm("90:7E:BA:00:00:00", {}, error) && error.contains("已经使用过"));
    QVERIFY(a.release("90:7E:BA:00:00:01", error));
    QVERIFY(a.quarantine("90:7E:BA:00:00:03", "time-out after sending", error));
    QVERIFY(!a.quarantine("90:7E:BA:00:00:00", "", error) && error.contains("已经使用过"));
    QVERIFY(!a.release("90:7E:BA:00:00:09", error) && error.contains("不在地址池中"));
    QCOMPARE(b.claim(3, "s2", "wu", error),
             (QStringList{"90:7E:BA:00:00:01", "90:7E:BA:00:00:04"}));
    error.clear();
    QCOMPARE(a.claim(1, "s1", "li", error), QStringList()); // used up, which is no error
    const MacPoolStats stats = a.stats(error);
    QCOMPARE(error, QString());
    QCOMPARE(QList<qint64>({stats.total, stats.used, stats.free, stats.claimed, stats.quarantined}),
             QList<qint64>({5, 1, 0, 3, 1}));
    // b's reservations expire: they come back, and b can no longer confirm them.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + MacPool::DEFAULT_CLAIM_SECONDS + 1;
    a.setClock([later] { return later; });
    QCOMPARE(a.claim(5, "s1", "li", error).size(), 3);
    QVERIFY(!b.confirm("90:7E:BA:00:00:02", {}, error) && error.contains("不是本工位"));
    const QList<MacRow> rows = a.page(1, MacFilter(), error);
    QCOMPARE(rows.value(3).hold, MacHold::QUARANTINED);
    QCOMPARE(rows.value(3).holdNote + rows.value(0).Operator + rows.value(0).BarCode,
             QString("time-out after sendingliBC1"));
}

void TestMacPool::manyClaimers()
{
    const QString url = freshPool(CLAIMERS * EACH);
    std::vector<QStringList> taken(CLAIMERS);
    QList<QThread *> threads;
    for (int i = 0; i < CLAIMERS; ++i) {
        threads << QThread::create([&url, &taken, i] {
            MacPool pool(url);
            QString error;
            const QString name = QString("op%1").arg(i);
            for (int n = 0; n < EACH && error.isEmpty(); ++n) {
                const QStringList mac = pool.claim(1, name, name, error);
                if (mac.size() == 1 && pool.confirm(mac.first(), {{}, 1, "", "", name}, error))
                    taken[i] << mac.first();
            }
            if (!error.isEmpty())
                qWarning("%s", qPrintable(error));
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(200000));
        delete thread;
    }
    // Each address is recorded used once, by the one claimer that confirmed it.
    MacPool pool(url);
    QSet<QString> all;
    for (int i = 0; i < CLAIMERS; ++i) {
        const QSet<QString> mine(taken.at(i).begin(), taken.at(i).end());
        QCOMPARE(mine.size(), EACH);
        QCOMPARE(usedAddresses(pool, QString("op%1").arg(i)), mine);
        all += mine;
    }
    QCOMPARE(all.size(), CLAIMERS * EACH);
    QCOMPARE(all, usedAddresses(pool));
}

void TestMacPool::killedClaimer()
{
    constexpr int POOL = 400;
    const QString url = freshPool(POOL);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--claim-forever", url});
    QStringList printed;
    while (printed.size() < POOL / 4 && child.waitForReadyRead(60000))
        while (child.canReadLine())
            printed << QString::fromLatin1(child.readLine()).trimmed();
    child.kill(); // SIGKILL, somewhere between a claim and its confirm
    QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(30000));
    printed += QString::fromLatin1(child.readAll()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(printed.size() >= POOL / 4, qPrintable(child.readAllStandardError()));
    MacPool pool(url);
    const QSet<QString> used = usedAddresses(pool, "doomed");
    // Nothing confirmed is lost; at most the one confirmed as the kill came went unprinted.
    QVERIFY(used.contains(QSet<QString>(printed.begin(), printed.end())));
    QVERIFY(used.size() - printed.size() <= 1);
    QString error;
    QVERIFY(pool.stats(error).claimed <= 1);
    const qint64 later = QDateTime::currentSecsSinceEpoch() + MacPool::DEFAULT_CLAIM_SECONDS + 1;
    pool.setClock([later] { return later; });
    const QStringList back = pool.claim(POOL, "s", "li", error);
    QCOMPARE(back.size(), POOL - used.size());
    QVERIFY(!used.intersects(QSet<QString>(back.begin(), back.end())));
}

void TestMacPool::journal()
{
    const QString url = freshPool(0);
    {
        // A journal table of an earlier version: eight columns and a quarantine.
        MacPool old(url);
        QSqlQuery query(QSqlDatabase::database(old.connectionName()));
        QVERIFY(query.exec("DROP TABLE mavo_rfid_mac_claim"));
        QVERIFY(query.exec("CREATE TABLE mavo_rfid_mac_claim(MacAddr varchar(255) primary key, "
                           "State varchar(16), Claimer varchar(255), Station varchar(255), "
                           "Operator varchar(255), ClaimedAt bigint, ExpiresAt bigint, "
                           "Note varchar(255))"));
        QVERIFY(query.exec("INSERT INTO mavo_rfid_mac_claim VALUES ('90:7E:BA:00:00:05', "
                           "'quarantined', 'x', '', '', 1, 0, 'old')"));
    }
    MacPool a(url), b(url);
    QString error;
    QVERIFY2(a.generate({0x907EBA000000ULL, 6, 1}, "", error), qPrintable(error));
    QCOMPARE(a.stateOf("90-7E-BA-00-00-05", error), MacState::Quarantined);
    const QStringList mine = a.claim(3, "s1", "/dev/ttyUSB0", "li", 10, error);
    QCOMPARE(mine.size(), 3);
    QVERIFY(!b.beginWrite(mine.at(0), error)); // not b's reservation
    QVERIFY2(a.beginWrite(mine.at(0), error) && a.beginWrite(mine.at(1), error), qPrintable(error));
    QCOMPARE(a.stateOf(mine.at(0), error), MacState::Writing);
    QVERIFY(a.release(mine.at(1), error)); // the module refused it
    // All three reservations expire: the unwritten ones come back, the written one does not.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 11;
    a.setClock([later] { return later; });
    b.setClock([later] { return later; });
    QCOMPARE(b.stateOf(mine.at(0), error), MacState::Unknown);
    QCOMPARE(b.stateOf(mine.at(2), error), MacState::Free);
    QCOMPARE(b.stateOf("90:7E:BA:00:00:09", error), MacState::NotInPool);
    QCOMPARE(b.stats(error).unknown, 1);
    QCOMPARE(b.holds(error).value(0).hold, MacHold::UNKNOWN);
    QCOMPARE(b.page(1, MacFilter(), error).value(0).hold, MacHold::UNKNOWN);
    QCOMPARE(b.claim(9, "s2", "p", "wu", 10, error),
             (QStringList{"90:7E:BA:00:00:01", "90:7E:BA:00:00:02", "90:7E:BA:00:00:03",
                          "90:7E:BA:00:00:04"}));
    // Only a person releases an unknown address; a module seen holding one makes it used.
    QVERIFY(!b.releaseUnknown(mine.at(2), "zhao", "checked", error) && error.contains("不是未知"));
    error.clear();
    QVERIFY2(b.markSeenOnModule(mine.at(0), "s3", "/dev/ttyUSB1", "zhao", error),
             qPrintable(error));
    QCOMPARE(b.stateOf(mine.at(0), error), MacState::Used);
    QVERIFY(b.markReplaced(mine.at(0), error));
    QCOMPARE(b.stateOf(mine.at(0), error), MacState::Used);
    QVERIFY(b.beginWrite("90:7E:BA:00:00:04", error));
    const qint64 muchLater = later + 11;
    b.setClock([muchLater] { return muchLater; });
    QVERIFY2(b.releaseUnknown("90:7E:BA:00:00:04", "zhao", "not on any module", error),
             qPrintable(error));
    QCOMPARE(b.claim(9, "s2", "p", "wu", 10, error).value(3), QString("90:7E:BA:00:00:04"));
    const QList<MacRow> rows = b.page(1, MacFilter(), error);
    QCOMPARE(rows.value(0).IsUsed, 1);
    QCOMPARE(rows.value(5).hold, MacHold::QUARANTINED); // the earlier version's row kept
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Writers that stop between beginWrite and confirm, as a killed process
// would, while reservations expire around them: an address whose write
// began goes to no other writer, and the abandoned ones end unknown.
void TestMacPool::writersKilledBeforeConfirm()
{
    constexpr int ROUNDS = 120;
    const QString url = freshPool(CLAIMERS * ROUNDS);
    const qint64 base = QDateTime::currentSecsSinceEpoch();
    std::atomic<qint64> ticks{0};
    auto clock = [&ticks, base] { return base + ticks.fetch_add(1) / 40; };
    std::vector<QStringList> written(CLAIMERS), abandoned(CLAIMERS);
    QList<QThread *> threads;
    for (int i = 0; i < CLAIMERS; ++i) {
        threads << QThread::create([&, i] {
            MacPool pool(url);
            pool.setClock(clock);
            std::mt19937 random(i);
            QString error;
            for (int n = 0; n < ROUNDS && error.isEmpty(); ++n) {
                const QStringList mac = pool.claim(1, "s", "p", "op", 2, error);
                if (mac.isEmpty() || !pool.beginWrite(mac.first(), error)) {
                    error.clear(); // lost to expiry: nothing was sent
                    continue;
                }
                written[i] << mac.first();
                if (random() % 4 == 0)
                    abandoned[i] << mac.first(); // killed before its confirm
                else if (!pool.confirm(mac.first(), {{}, 1, "", "", "op"}, error))
                    qWarning("%s", qPrintable(error));
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(200000));
        delete thread;
    }
    QStringList allWritten, allAbandoned;
    for (int i = 0; i < CLAIMERS; ++i) {
        allWritten += written.at(i);
        allAbandoned += abandoned.at(i);
    }
    QVERIFY(allAbandoned.size() > 0);
    QCOMPARE(QSet<QString>(allWritten.begin(), allWritten.end()).size(), allWritten.size());
    MacPool pool(url);
    const qint64 later = base + 1000000;
    pool.setClock([later] { return later; });
    QString error;
    const MacPoolStats counts = pool.stats(error);
    QCOMPARE(counts.unknown, qint64(allAbandoned.size()));
    QCOMPARE(counts.used, qint64(allWritten.size() - allAbandoned.size()));
    const QStringList rest = pool.claim(CLAIMERS * ROUNDS, "s", "op", error);
    QCOMPARE(rest.size(), CLAIMERS * ROUNDS - allWritten.size());
    QVERIFY(!QSet<QString>(rest.begin(), rest.end())
                 .intersects(QSet<QString>(allWritten.begin(), allWritten.end())));
}

void TestMacPool::generationAndPages()
{
    const QString url = freshPool(120);
    MacPool pool(url);
    QString error;
    QVERIFY(!pool.generate({0x907EBA000070ULL, 20, 2}, "b", error));
    // The store's own words, without the driver's.
    QCOMPARE(error, QString("MAC地址90:7E:BA:00:00:70已在地址池中：本次没有存入任何地址"));
    MacFilter filter;
    filter.mac = "90:7e:ba:00:00:7"; // ASCII case ignored on both backends
    error.clear();
    QCOMPARE(pool.countPages(MacFilter(), error), 3);
    QCOMPARE(pool.page(3, MacFilter(), error).size(), 20);
    QCOMPARE(pool.page(1, filter, error).size(), 8); // 70 .. 77
    QVERIFY(pool.clear(error));
    QCOMPARE(pool.countPages(MacFilter(), error), 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--claim-forever") == 0)
        return claimForever(QString::fromLocal8Bit(argv[2]));
    TestMacPool test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_macpool.moc"
