// The printouts through a real print server: a private cupsd with a cups-pdf queue as its
// default printer, reached through CUPS_SERVER, printed to by the ordinary printer path.

#include "collection/printing/ItemReport.h"
#include "collection/printing/LabelPrintout.h"
#include "collection/printing/ListPrintout.h"
#include "collection/printing/PrintStamp.h"
#include "runtime/MsgBox.h"
#include "runtime/Printer.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

using namespace shelvex;

namespace {

const QString Cupsd = QStringLiteral("/usr/sbin/cupsd");
const QString Lpadmin = QStringLiteral("/usr/sbin/lpadmin");
const QString Cupsaccept = QStringLiteral("/usr/sbin/cupsaccept");
const QString Cupsreject = QStringLiteral("/usr/sbin/cupsreject");
const QString Backend = QStringLiteral("/usr/lib/cups/backend/cups-pdf");
const QString Ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
// cups-pdf reads the configuration of queue cups-pdf:/NAME from here, nowhere else.
const QString CupsPdfConfigFolder = QStringLiteral("/etc/cups");

// exitCode stays -1 unless the program ran to a normal exit, so a default Run{} already counts as
// a failure for callers that compare with 0.
struct Run
{
    int exitCode = -1;
    QString out;
};

// Blocks until the program ends or timeoutMs has passed. Standard output and standard error arrive
// together in out, so an error message can end up where a caller looks for results; the callers
// below depend on this or allow for it.
Run run(const QString &program, const QStringList &args, int timeoutMs = 30000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    Run r;
    // This is also false when the program could not be started at all, so a missing tool gives the
    // same text as a slow one.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(1000);
        r.out = QStringLiteral("%1 did not finish").arg(program);
        return r;
    }
    // After a crash exitCode() has no useful meaning, so a program killed by a signal is reported
    // as -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAll());
    return r;
}

// Used to put the end of a log into failure messages. A file that cannot be opened gives a short
// note instead of an error, as the server may have died before writing its log.
QString lastLines(const QString &path, int n)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("(no %1)").arg(path);
    // Empty lines are dropped before counting, so n means lines with text. With 12 such lines and
    // n = 5, mid(7) returns the last five; with 3 lines the start is clamped from -2 to 0 and all
    // three come back.
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    return lines.mid(qMax(0, int(lines.size()) - n)).join(u'\n');
}

// The print server of one test run, in a temporary folder, stopped by its PID at the end.
class PrivateCups
{
public:
    // The PID keeps the queue name, and with it the file name in the shared configuration folder,
    // apart from that of another test run going on at the same time.
    PrivateCups() : queue(QStringLiteral("ShelvexTest%1").arg(::getpid())) {}
    // The body runs before the members are destroyed, so the server is stopped while its temporary
    // folder still exists.
    ~PrivateCups() { stop(); }

    // Empty when the server runs with the queue as its default; otherwise why not.
    QString start()
    {
        if (::geteuid() != 0)
            return QStringLiteral("cupsd needs root here: it runs its filters as user lp, and cups-pdf "
                                  "takes a queue's settings only from %1")
                .arg(CupsPdfConfigFolder);
        for (const QString &file : {Cupsd, Lpadmin, Backend, Ppd})
            if (!QFileInfo::exists(file))
                return QStringLiteral("%1 is missing: install cups and printer-driver-cups-pdf "
                                      "(scripts/install-deps --test)")
                    .arg(file);
        for (const char *tool : {"lpstat", "pdftotext", "pdfinfo"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
        const passwd *lp = ::getpwnam("lp");
        const group *lpGroup = ::getgrnam("lp");
        if (!lp || !lpGroup)
            return QStringLiteral("there is no user and group lp for cupsd's filters");
        if (!dir.isValid())
            return QStringLiteral("no temporary folder: %1").arg(dir.errorString());

        // The server's folders belong to lp, which its filters run as; lp must reach them.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        // mkpath would create missing parents too, but chown changes just the folder it is given.
        // That is why parents such as etc and spool are listed beside their subfolders.
        for (const char *sub :
             {"etc", "etc/ppd", "spool", "spool/tmp", "cache", "state", "log", "out", "cups-pdf-spool"}) {
            const QString path = file(QString::fromLatin1(sub));
            if (!QDir().mkpath(path) ||
                ::chown(QFile::encodeName(path).constData(), lp->pw_uid, lpGroup->gr_gid) != 0)
                return QStringLiteral("cannot make %1 for user lp").arg(path);
        }
        // Listening on a socket file inside the temporary folder needs no network port, so this
        // server cannot collide with a system cupsd. The same path goes into CUPS_SERVER below.
        const QString socket = file(QStringLiteral("cups.sock"));
        // PreserveJobFiles matters to the tests: without it the server would delete a document
        // once printed, and spooledDocuments() would have nothing to count or hand to pdftotext.
        // The two files are written in turn, and a failure of the first skips the second.
        if (!write(QStringLiteral("cupsd.conf"), QStringLiteral("Listen %1\n"
                                                                "LogLevel info\n"
                                                                "PreserveJobFiles Yes\n"
                                                                "PreserveJobHistory Yes\n"
                                                                "Browsing No\n"
                                                                "WebInterface No\n"
                                                                "DefaultAuthType None\n"
                                                                "<Location />\n"
                                                                "  Order allow,deny\n"
                                                                "  Allow all\n"
                                                                "</Location>\n"
                                                                "<Policy default>\n"
                                                                "  <Limit All>\n"
                                                                "    Order deny,allow\n"
                                                                "  </Limit>\n"
                                                                "</Policy>\n")
                                                     .arg(socket)) ||
            !write(QStringLiteral("cups-files.conf"),
                   QStringLiteral("ServerRoot %1\nRequestRoot %2\nTempDir %3\nCacheDir %4\nStateDir %5\n"
                                  "AccessLog %6/access_log\nErrorLog %6/error_log\nPageLog %6/page_log\n"
                                  "User lp\nGroup lp\nSystemGroup root\nFileDevice No\n")
                       .arg(file("etc"), file("spool"), file("spool/tmp"), file("cache"), file("state"),
                            file("log"))))
            return QStringLiteral("cannot write the server's configuration in %1").arg(dir.path());
        // The queue's PDFs and log go to the temporary folder, not to the user's home.
        queueConfig = QDir(CupsPdfConfigFolder).filePath(QStringLiteral("cups-pdf-%1.conf").arg(queue));
        // queueConfig is already set here, so stop() removes the file even if opening, writing or
        // a later step of start() fails.
        QFile conf(queueConfig);
        if (!conf.open(QIODevice::WriteOnly) ||
            conf.write(QStringLiteral("Out %1\nLog %2\nSpool %3\nLogType 3\n")
                           .arg(file("out"), file("log"), file("cups-pdf-spool"))
                           .toLocal8Bit()) < 0)
            return QStringLiteral("cannot write %1: %2").arg(queueConfig, conf.errorString());
        // Closing flushes the buffered text, which the backend will read from disk in another
        // process.
        conf.close();

        // Whatever cupsd prints on either channel can then be quoted by the message below when it
        // does not come up.
        cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // With -f cupsd stays in the foreground. Otherwise it would detach itself, and the PID
        // held by QProcess, which stop() signals, would no longer be the server's.
        cupsd.start(Cupsd, {QStringLiteral("-f"), QStringLiteral("-c"), file("cupsd.conf"),
                            QStringLiteral("-s"), file("cups-files.conf")});
        // This tells just that the process was launched, not that it answers requests; the lpstat
        // loop further down waits for that.
        if (!cupsd.waitForStarted(10000))
            return QStringLiteral("cupsd did not start: %1").arg(cupsd.errorString());
        // Has to be set before the first client call: the lpstat and lpadmin processes started by
        // run() inherit it, and printing from this process finds the private server through it.
        qputenv("CUPS_SERVER", QFile::encodeName(socket));
        QElapsedTimer waited;
        waited.start();
        while (run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).exitCode != 0) {
            if (cupsd.state() == QProcess::NotRunning || waited.elapsed() > 10000)
                return QStringLiteral("cupsd did not come up: %1 %2")
                    .arg(QString::fromLocal8Bit(cupsd.readAll()).trimmed(),
                         lastLines(file("log/error_log"), 5));
            QThread::msleep(100);
        }
        // A server just up may still turn a first client away; try again for a while.
        Run added, chosen;
        // The clock starts again, so adding the queue gets its own 10 seconds, however long the
        // server took to come up.
        waited.restart();
        do {
            // lpadmin -p changes a queue that already exists, so repeating the command after a
            // half-done round does no harm. The -E after -p enables the queue and lets it accept
            // jobs. The name after cups-pdf:/ has to match the NAME part of the configuration file
            // written above.
            added = run(Lpadmin, {QStringLiteral("-p"), queue, QStringLiteral("-v"),
                                  QStringLiteral("cups-pdf:/") + queue, QStringLiteral("-P"), Ppd,
                                  QStringLiteral("-E")});
            // If adding failed, choosing a default is pointless; Run{} with its -1 keeps the loop
            // going for another round.
            chosen = added.exitCode == 0 ? run(Lpadmin, {QStringLiteral("-d"), queue}) : Run{};
            if (chosen.exitCode == 0)
                break;
            QThread::msleep(200);
        } while (waited.elapsed() < 10000);
        // Reached both after success and after the time ran out, so the exit codes decide, not the
        // clock.
        if (added.exitCode != 0 || chosen.exitCode != 0)
            return QStringLiteral("lpadmin could not add the queue: %1 %2").arg(added.out, chosen.out);
        return {};
    }

    // May be called at any stage: after a start() that gave up early there is no process to end
    // and perhaps no file to remove. A second call finds both already dealt with.
    void stop()
    {
        if (cupsd.state() != QProcess::NotRunning) {
            cupsd.terminate(); // SIGTERM to the PID this test started
            // cupsd gets 10 seconds to shut down in order before it is killed. The short wait
            // after the kill collects the process, so it is gone before its folders are.
            if (!cupsd.waitForFinished(10000)) {
                cupsd.kill();
                cupsd.waitForFinished(2000);
            }
        }
        // This file lies outside the temporary folder, so QTemporaryDir does not clean it up.
        if (!queueConfig.isEmpty())
            QFile::remove(queueConfig);
        queueConfig.clear();
    }

    QString file(const QString &name) const { return dir.filePath(name); }
    QString file(const char *name) const { return file(QString::fromLatin1(name)); }
    // CUPS names the first document of job 1 d00001-001, so the pattern finds one file for each
    // job with a document and leaves out the job control files, which start with c. The list grows
    // by one per accepted printout, because the server keeps the files.
    QStringList spooledDocuments() const
    {
        return QDir(file("spool")).entryList({QStringLiteral("d*-001")}, QDir::Files, QDir::Name);
    }
    // Looks in the folder that the queue's Out setting names.
    QStringList queuePdfs() const
    {
        return QDir(file("out")).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    }
    QString errorLog() const { return lastLines(file("log/error_log"), 8); }

    const QString queue;

private:
    // Comparing byte counts, not characters, makes a short write count as a failure too.
    bool write(const QString &name, const QString &text)
    {
        QFile f(file(name));
        return f.open(QIODevice::WriteOnly) && f.write(text.toLocal8Bit()) == text.toLocal8Bit().size();
    }

    // Declared before cupsd, hence destroyed after it: the folder outlives the process object that
    // works in it.
    QTemporaryDir dir;
    QProcess cupsd;
    // Empty until start() is about to create the file; stop() takes that as a sign that there is
    // nothing to remove.
    QString queueConfig;
};

// What came out of one job: the document as the program sent it and the queue's PDF.
struct Job
{
    QString sent;     // the kept document
    QString queuePdf; // what cups-pdf wrote
    QString failure;
};

// Finds the results by comparing the folders before and after printing, so it relies on one job at
// a time. The print callback draws the document; EndDoc() is called here, not by the callback.
Job printThroughQueue(PrivateCups &cups, const QString &document,
                      const std::function<void(rt::Printer &)> &print)
{
    Job job;
    // Both lists must be taken before printing, since the server may have finished the job by the
    // time EndDoc() returns.
    const QStringList sentBefore = cups.spooledDocuments();
    const QStringList pdfsBefore = cups.queuePdfs();
    rt::ModalScript script; // a real printer shows no box; any box is a failure
    rt::Printer printer(QStringLiteral("Shelvex"), document);
    print(printer);
    // The order counts: EndDoc() sends the job and is called once, and the later branches look at
    // what happened in a call that claimed success. A set pdfPath() means a file was written
    // instead of a job being sent, which would otherwise look like a good printout.
    if (!printer.EndDoc())
        job.failure = QStringLiteral("EndDoc failed: %1").arg(script.shown().join(u'\n'));
    else if (printer.pdfPath())
        job.failure = QStringLiteral("the printout went to the PDF fallback: %1").arg(*printer.pdfPath());
    else if (!script.failures().isEmpty())
        job.failure = script.failures().join(u'\n');
    // Without a job in the queue the loop below would just run to its time limit and hide the real
    // cause.
    if (!job.failure.isEmpty())
        return job;

    // Done when the server has no job left and the queue has written its PDF.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Empty output means no unfinished job. Since run() merges error messages into out and
        // reports a timeout there, an lpstat that fails with a message counts as busy, not as
        // idle.
        const bool idle =
            run(QStringLiteral("lpstat"),
                {QStringLiteral("-W"), QStringLiteral("not-completed"), QStringLiteral("-o"), cups.queue})
                .out.trimmed()
                .isEmpty();
        // Idle alone is not enough, because a job the server gave up on also leaves the queue
        // empty. Growth is judged by the number of files: with one PDF there before, two are
        // needed. A PDF that replaced one of the same name would not count, so printouts need
        // distinct output names.
        if (idle && cups.queuePdfs().size() > pdfsBefore.size() &&
            cups.spooledDocuments().size() > sentBefore.size())
            break;
        // Checked after the success test, so a job that finishes just at the limit still passes.
        // The error log is quoted because lpstat does not say why a job is stuck.
        if (waited.elapsed() > 60000) {
            job.failure = QStringLiteral("the job did not finish within 60 s:\n%1").arg(cups.errorLog());
            return job;
        }
        QThread::msleep(100);
    }
    // The name not in the earlier list is this job's document. If there were several, the last in
    // name order would win.
    for (const QString &name : cups.spooledDocuments())
        if (!sentBefore.contains(name))
            job.sent = cups.file(QStringLiteral("spool/") + name);
    for (const QString &name : cups.queuePdfs())
        if (!pdfsBefore.contains(name))
            job.queuePdf = cups.file(QStringLiteral("out/") + name);
    // Setting this variable keeps the PDF for viewing after the temporary folder is gone. The
    // result of the copy is not part of the test, and QFile::copy does not replace an existing
    // file.
    if (const QString look = qEnvironmentVariable("PRINTOUT_LOOK_DIR"); !look.isEmpty())
        QFile::copy(job.queuePdf, look + QStringLiteral("/cups-") + QFileInfo(job.queuePdf).fileName());
    return job;
}

// The document's text, one entry a non-empty line, spaces collapsed; pages run on.
QStringList textOf(const QString &pdf)
{
    QStringList lines;
    const QString text =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out;
    // pdftotext ends pages with a form feed, which would otherwise stick to the first line of the
    // next page. The copy is needed because replace() works in place and text is const.
    for (const QString &line : QString(text).replace(u'\f', u'\n').split(u'\n'))
        if (!line.trimmed().isEmpty())
            lines << line.simplified();
    return lines;
}

// Gives -1 if pdfinfo prints no page count, for example for an unreadable file, so a comparison
// with an expected count fails.
int pagesOf(const QString &pdf)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(run(QStringLiteral("pdfinfo"), {pdf}).out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A fixed time makes the printed stamp predictable; the test hands the same value to the printouts
// and to printStamp().
const QDateTime When(QDate(2026, 12, 22), QTime(14, 30));

} // namespace

class CupsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void printouts_data();
    void printouts();
    void aQueueRejectingJobsIsTold();

private:
    // Created in initTestCase() and shared by the test functions, so a state one of them changes
    // on the queue is seen by those that run after it.
    std::unique_ptr<PrivateCups> cups;
};

void CupsTest::initTestCase()
{
    // The ordinary printer path: no forced PDF folder, no PrintFolder setting.
    qunsetenv("SHELVEX_PRINT_DIR");
    // The object is kept even if start() fails, so that its destructor can undo the steps already
    // taken.
    cups = std::make_unique<PrivateCups>();
    if (const QString why = cups->start(); !why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no private print server: ") + why));
    // The printouts name no printer, so they go to the default one. If that were not the private
    // queue, the tests would print somewhere else.
    QCOMPARE(QPrinterInfo::defaultPrinterName(), cups->queue);
}

void CupsTest::cleanupTestCase()
{
    // Runs the destructor now, which stops the server and removes the queue's file, rather than
    // leaving it to the end of the test object.
    cups.reset();
}

// The printout column selects the branch in printouts(): 0 is the list, 1 the report, 2 the label.
// An empty string in text marks the place of the print stamp; this is free to use because textOf()
// drops empty lines.
void CupsTest::printouts_data()
{
    QTest::addColumn<int>("printout");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("text"); // the document's lines in order, spaces collapsed

    // The first page is five heading lines and items 1 to 40. arg(i, 5, 10, '0') pads the number
    // to five digits, so 7 becomes 00007.
    QStringList list{"Shelvex Page 1", "Test Owner", "List of All Items", QString(), QString(73, u'-')};
    for (int i = 1; i <= 40; ++i)
        list << QStringLiteral("Book %1 Author").arg(i, 5, 10, QLatin1Char('0'));
    // Item 41 is one more than the first page holds, so the heading is expected again with the
    // next page number. The closing rule and the item count come after the last item, not at the
    // foot of page 1.
    list << "Shelvex Page 2"
         << "Test Owner"
         << "List of All Items" << QString() << QString(73, u'-') << "Book 00041 Author" << QString(73, u'-')
         << "# Items- 41";
    QTest::newRow("list, 41 lines: two pages") << 0 << 2 << list;
    // Fields left unset in the record still print their label, hence the bare "Volume:" and
    // "ISBN:".
    QTest::newRow("single-item report")
        << 1 << 1
        << QStringList{
               "Shelvex",         "Test Owner",         "Single Item Listing",    QString(),
               QString(75, u'-'), "Title: Dune",        "Author: Herbert, Frank", "Category: Science Fiction",
               "Volume:",         "Edition:",           "Copyright Date: 1965",   "Pages:",
               "ISBN:",           "Publisher: Chilton", QString(75, u'-'),        "Comments--",
               "First line.",     "Second line."};
    // The label is given four values but five lines are expected: "Property of--" is added by the
    // printout itself.
    QTest::newRow("label") << 2 << 1
                           << QStringList{"Dune", "Herbert, Frank", "Science Fiction", "Property of--",
                                          "Test Owner"};
}

void CupsTest::printouts()
{
    QFETCH(int, printout);
    QFETCH(int, pages);
    QFETCH(QStringList, text);
    // The stamp is collapsed in the same way as the text from the PDF, or differences in spacing
    // would fail the comparison.
    const QString stamp = printStamp(When);
    for (QString &line : text)
        if (line.isEmpty())
            line = stamp.simplified();

    Job job;
    if (printout == 0) {
        ListPrintout::Content c{QStringLiteral("Shelvex"),
                                QStringLiteral("Test Owner"),
                                QStringLiteral(" List of All Items "),
                                QStringLiteral("# Items- 41"),
                                {}};
        // Ten characters of "Book 00001" and 22 spaces put "Author" in column 33; textOf() reduces
        // that gap to the single space in the expected lines.
        for (int i = 1; i <= 41; ++i)
            c.lines << QStringLiteral("Book %1").arg(i, 5, 10, QLatin1Char('0')) + QString(22, u' ') +
                           QStringLiteral("Author");
        job = printThroughQueue(*cups, QStringLiteral("List"),
                                [&](rt::Printer &p) { ListPrintout(c).print(p, When); });
    } else if (printout == 1) {
        BookRecord b;
        b.Title = QStringLiteral("Dune");
        b.Author = QStringLiteral("Herbert, Frank");
        b.Category = QStringLiteral("Science Fiction");
        b.CopyrightDate = QStringLiteral("1965");
        b.Publisher = QStringLiteral("Chilton");
        // The line break inside the comments has to come out as two printed lines, which the
        // expected text lists separately.
        b.Comments = QStringLiteral("First line.\r\nSecond line.");
        job = printThroughQueue(*cups, QStringLiteral("Report"), [&](rt::Printer &p) {
            ItemReport(QStringLiteral("Shelvex"), QStringLiteral("Test Owner"), b).print(p, When);
        });
    } else {
        job = printThroughQueue(*cups, QStringLiteral("Label"), [](rt::Printer &p) {
            LabelPrintout({"Dune", "Herbert, Frank", "Science Fiction", "Test Owner"}).print(p);
        });
    }
    // Comes first because the paths used below are empty after a failure, and this message gives
    // the actual cause.
    QVERIFY2(job.failure.isEmpty(), qPrintable(job.failure));
    // The server got the document as the program drew it, in order...
    QCOMPARE(textOf(job.sent), text);
    // ... and the queue printed it on as many pages.
    QCOMPARE(pagesOf(job.queuePdf), pages);
}

void CupsTest::aQueueRejectingJobsIsTold()
{
    // The server refuses the job: the user is told why, and the printout does not pass as printed.
    QCOMPARE(run(Cupsreject, {cups->queue}).exitCode, 0);
    // Counted after the queue began rejecting and before printing, as the server still keeps the
    // documents of the earlier printouts.
    const int jobs = int(cups->spooledDocuments().size());
    // Starts as the wrong answer, so the check at the end can pass only through what EndDoc()
    // returned.
    bool ended = true;
    {
        rt::ModalScript script;
        // The pattern wants both the queue's name and the server's own reason.
        // DotMatchesEverythingOption lets .* run across line breaks between the two. The queue
        // name is letters and digits, so it can go into the pattern unescaped.
        script.expectBoxMatching(QStringLiteral("Shelvex"),
                                 QRegularExpression(QStringLiteral("^The printout could not be sent to the "
                                                                   "printer \"%1\".*not accepting jobs")
                                                        .arg(cups->queue),
                                                    QRegularExpression::DotMatchesEverythingOption),
                                 rt::vbCritical, rt::vbOK);
        rt::Printer printer(QStringLiteral("Shelvex"), QStringLiteral("Label"));
        LabelPrintout({"Dune", "Herbert, Frank", "Science Fiction", "Test Owner"}).print(printer);
        ended = printer.EndDoc();
        // A refused job must not quietly turn into a PDF file either.
        QVERIFY(!printer.pdfPath());
        VERIFY_SCRIPT(script);
    }
    // The queue accepts jobs again before the last two checks, so a failure in those does not
    // leave it rejecting.
    QCOMPARE(run(Cupsaccept, {cups->queue}).exitCode, 0);
    QVERIFY(!ended);
    // An unchanged count shows that no document of the refused job was kept in the spool folder.
    QCOMPARE(cups->spooledDocuments().size(), jobs);
}

RT_TEST_MAIN(CupsTest)
#include "tst_cups.moc"
