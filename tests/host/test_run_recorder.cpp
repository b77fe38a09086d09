// Every run of the timers, the hidden buttons and --run reaches the history through the one
// recorder, with what the scheduler acted on.

#include "OpsFixture.h"

#include "host/ExchangeRunner.h"
#include "host/PrometheusMetrics.h"
#include "platform/Errors.h"

using O = RunReport::Outcome;

class RecorderTest : public OpsFixture {
protected:
    // The stock export every 20 minutes from 9:00; each tick half an hour on makes it due.
    void stockEvery20()
    {
        configure("AutoPrecuAtlikumi=2\nAtlikumiTime=20\n");
        clock.set(at(9, 0));
        host->FormActivate();
    }
    QDateTime tick()
    {
        clock.advance(30 * 60 * 1000);
        const QDateTime due = sch().nextTime(Scheduled::Stock);
        sch().WWWDatuApmainaTimer();
        return due;
    }
};

TEST_F(RecorderTest, EveryPathRecordsItsRunsWithItsTrigger)
{
    stockEvery20();
    tick();
    host->btTestTelemaClick();
    host->btD365PostClick();
    ExchangeRunner(*host).run("stock");
    ExchangeRunner(*host).run("d365-get");

    auto triggers = [this](const QString& exchange) {
        QStringList list;
        for (const RunRecord& r : runs(exchange))
            list << RunText::trigger(r.trigger) + '/' + RunText::result(r.result);
        return list;
    };
    EXPECT_EQ(triggers("stock"), (QStringList{"timer/done", "--run/done"}));
    EXPECT_EQ(triggers("telema"), QStringList{"button/done"});
    EXPECT_EQ(triggers("d365-post"), QStringList{"button/done"});
    EXPECT_EQ(triggers("d365-general"), QStringList{"--run/done"});
    EXPECT_EQ(triggers("d365-documents"), QStringList{"--run/done"});
    // A login is recorded only when it fails.
    EXPECT_TRUE(runs("d365-login").isEmpty());
    exchanges.results["LoginD365"] = -1;
    ExchangeRunner(*host).run("d365-post");
    EXPECT_EQ(triggers("d365-login"), QStringList{"--run/failed"});
}

TEST_F(RecorderTest, RowAndDueTimeComeFromTheSameResult)
{
    stockEvery20();
    struct Case {
        const char* name;
        std::function<void()> action;
        int returned;
        O result;
        QString error;
        int moved;
        bool advanced;  // the scheduler moved the due time on
    };
    RunReport& report = host->report();
    const Case cases[] = {
        {"done", [] {}, 1, O::Done, {}, 0, true},
        {"records counted", [&] { report.moved(5); }, 1, O::Done, {}, 5, true},
        {"nothing to do", [&] { report.nothingToDo(); }, 1, O::NothingToDo, {}, 0, true},
        {"refused", [&] { report.refuse("WWW Nepilda atlikumu sūtīšanu - pildās cits process"); }, 0, O::Refused,
         "WWW Nepilda atlikumu sūtīšanu - pildās cits process", 0, false},
        {"returned false, its own log line", [this] { host->log().WriteLog("Nav ievadīta FTP adrese !!!"); }, 0,
         O::Failed, "Nav ievadīta FTP adrese !!!", 0, false},
        {"an error line wins over later lines",
         [this] {
             host->log().WriteLog("Kļūda pie SendAtlikumiOC_3 !!!timeout");
             host->log().WriteLog("WWW Atlikumi aizsūtīti");
         },
         0, O::Failed, "Kļūda pie SendAtlikumiOC_3 !!!timeout", 0, false},
        // The entry ran and keeps its schedule, yet it failed inside: the row says so.
        {"failed inside, returned true", [&] { report.fail("Pieslēgties pie OpenChart 2/3 datu bāzes neizdevās !!! x"); },
         1, O::Failed, "Pieslēgties pie OpenChart 2/3 datu bāzes neizdevās !!! x", 0, true},
        {"thrown", [] { throw DbError("Lost connection to MySQL server"); }, 1, O::Failed,
         "Lost connection to MySQL server", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exchanges.actions["SendAtlikumi"] = c.action;
        exchanges.results["SendAtlikumi"] = c.returned;
        const QDateTime due = tick();
        const RunRecord last = runs("stock").last();
        EXPECT_EQ(last.result, c.result);
        EXPECT_EQ(last.error, c.error);
        EXPECT_EQ(last.moved, c.moved);
        EXPECT_EQ(last.started, clock.now());
        EXPECT_EQ(sch().nextTime(Scheduled::Stock) != due, c.advanced);
    }
    const RunRecorder::Counters counters = host->recorder().counters().value("stock");
    EXPECT_EQ(counters.runs, 8);
    EXPECT_EQ(counters.failures, 4);
    EXPECT_EQ(counters.refusals, 1);
}

TEST_F(RecorderTest, RunInsideAnotherKeepsTheOuterRunsReport)
{
    stockEvery20();
    // The Telema timer ticks while the stock export lets events through, and fails.
    exchanges.actions["SendAtlikumi"] = [this] {
        host->report().moved(3);
        host->scheduler().exchanges().TelemaProcess();
    };
    exchanges.actions["TelemaProcess"] = [this] { host->report().fail("Kļūda Telema"); };
    tick();
    EXPECT_EQ(runs("stock").last().result, O::Done);
    EXPECT_EQ(runs("stock").last().moved, 3);
    EXPECT_EQ(runs("telema").last().result, O::Failed);

    // The same inside --run: the exit status is the outer run's, and a nested run is a timer's.
    EXPECT_EQ(ExchangeRunner(*host).run("stock"), ExchangeRunner::Result::Succeeded);
    EXPECT_EQ(runs("telema").last().trigger, RunTrigger::Timer);
    EXPECT_EQ(runs("stock").last().trigger, RunTrigger::Command);
}

TEST_F(RecorderTest, CorruptHistoryNeverStopsAnExchange)
{
    QFile f(historyPath());
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(4096, 'z'));
    f.close();
    stockEvery20();
    for (int i = 0; i < 3; ++i) {
        const QDateTime due = tick();
        EXPECT_NE(sch().nextTime(Scheduled::Stock), due);
    }
    EXPECT_EQ(exchanges.calls.count("SendAtlikumi"), 3);
    EXPECT_EQ(logCount("Darbību vēsture nav pieejama"), 1);
    EXPECT_EQ(host->recorder().counters().value("stock").runs, 3);
}

TEST_F(RecorderTest, SecretsNeverReachTheHistoryTheStatusOrTheMetrics)
{
    configure("AutoPrecuAtlikumi=2\nAtlikumiTime=20\n", {},
              "[D365]\nSecretKey=Sl3pens-D365-atslega\n[EquinoxExp]\nParole=Eq-parole-77\n");
    clock.set(at(9, 0));
    host->FormActivate();
    exchanges.actions["SendAtlikumi"] = [this] {
        host->report().fail("401 from https://api:Eq-parole-77@d365.example/token with Sl3pens-D365-atslega, "
                            "Authorization: Bearer eyJhbGci.eyJzdWIi.c2ln, body password=kaut-kas&client_secret=abc123");
    };
    tick();
    const QString error = runs("stock").last().error;
    EXPECT_TRUE(error.startsWith("401 from https://api:***@d365.example/token with ***")) << error.toStdString();
    const StatusReport st = status();
    const QByteArray everything = error.toUtf8() + st.text().toUtf8() + st.json() + statusFromOutside().json()
        + prometheusMetrics(st, host->recorder().counters());
    for (const char* secret : {"Sl3pens-D365-atslega", "Eq-parole-77", "eyJhbGci", "kaut-kas", "abc123"})
        EXPECT_FALSE(everything.contains(secret)) << secret;
    EXPECT_TRUE(st.text().contains("Bearer ***"));
}
