/*
 * Drives single-line, combo and multi-line boxes with simulated keys, mouse clicks, pastes and
 * writes by code, and checks which Change, GotFocus and LostFocus events come out, in what order,
 * and what text is kept. A small window holding the controls is built afresh for each test row,
 * and its signal handlers append to a shared string log. Tests bring the controls to a starting
 * state, often clear the log so that the setup leaves no trace, act, and then compare the log or
 * count entries in it. Focus results mean something only while the window is active, so it is
 * shown and activated before a test body runs, and again after a modal dialog has closed.
 */
#include "runtime/Events.h"
#include "runtime/MsgBox.h"
#include "tests/support/TestControls.h"
#include "tests/support/TestEnv.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

using namespace rt;

namespace {

// A small entry form: two single-line boxes, the category box, a button and the comments box,
// in that tab order. Every event is written to a log as "name.Event".
class Form : public QWidget
{
public:
    Form()
    {
        auto *layout = new QVBoxLayout(this);
        title = new TextBox(QStringLiteral("txtField(1)"), this);
        title->setMaxLength(50);
        author = new TextBox(QStringLiteral("txtField(2)"), this);
        author->setMaxLength(50);
        category = new ComboBox(QStringLiteral("comboCategory"), this);
        // The choices are given out of order on purpose of the sorted insert: the list ends up as
        // action, Art/Photography, biography, Mystery, Science Fiction. Tests that use an item by
        // number depend on that order, not on the one written here.
        for (const char *c : {"Science Fiction", "biography", "Art/Photography", "Mystery", "action"})
            category->addItemSorted(QString::fromLatin1(c));
        button = new QPushButton(QStringLiteral("&Erase"), this);
        comments = new MultiLineTextBox(QStringLiteral("txtField(9)"), this);
        comments->setMaxLength(255);
        for (QWidget *w : std::initializer_list<QWidget *>{title, author, category, button, comments})
            layout->addWidget(w);
        // The button is left out, so focus arriving there shows in the log only as the LostFocus
        // of the box it came from.
        watch(title);
        watch(author);
        watch(category);
        watch(comments);
        resize(400, 300);
    }

    // A template, because the handlers are connected through Box's own signals, so any type with
    // Change, GotFocus and LostFocus fits. The name is read once and copied into each lambda, so
    // the object name must be set before this call. The form is the context object of all three
    // connections, which matters to anything that disconnects by receiver.
    template <typename Box> void watch(Box *box)
    {
        const QString name = box->objectName();
        connect(box, &Box::Change, this, [this, name] { log << name + QStringLiteral(".Change"); });
        connect(box, &Box::GotFocus, this, [this, name] { log << name + QStringLiteral(".GotFocus"); });
        connect(box, &Box::LostFocus, this, [this, name] { log << name + QStringLiteral(".LostFocus"); });
    }

    // Finds a child by its object name, the same string that prefixes its log entries, so one name
    // in a test row serves for both the control and its events. An unknown name gives null.
    QWidget *control(const QString &name) { return findChild<QWidget *>(name); }
    // Counts entries equal to the whole string, so "txtField(1).Change" is not mixed up with that
    // box's focus events.
    int count(const QString &entry) const { return int(log.count(entry)); }

    TextBox *title;
    TextBox *author;
    ComboBox *category;
    QPushButton *button;
    MultiLineTextBox *comments;
    QStringList log;
};

// The text a control shows, as the program reads it.
QString textOf(QWidget *w)
{
    // EntryBox is tried first and covers both text box types used here. Whatever is left must be a
    // ComboBox, since the second cast is used without a test.
    if (auto *e = dynamic_cast<EntryBox *>(w))
        return e->text();
    return qobject_cast<ComboBox *>(w)->text();
}

// Without a window manager a shown window gets no focus until it is activated.
bool activate(QWidget *window)
{
    // Activation is asked for only once the window is on screen, and the last wait lets the
    // activation arrive before a test relies on focus. The result is false if either wait runs
    // out.
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

void writeByCode(QWidget *w, const QString &text)
{
    testenv::setControlText(w, text);
}

// Replaces the clipboard's content and then sends Ctrl+V, so the text reaches the control in one
// piece through its own paste handling, line breaks and control characters included.
void paste(QWidget *w, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

// Qt Test runs init() before and cleanup() after every test function, and for a function with a
// _data partner around each of its rows, so no row sees the text, focus or log of another.
class EventsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void changeCounts_data();
    void changeCounts();
    void comboListChoiceRaisesNoChange_data();
    void comboListChoiceRaisesNoChange();
    void comboChoicesSortIgnoringCase();
    void lockedComboCannotBeChanged();

    void focusMovesByTabAndClick();
    void modalDialogOverTheWindowIsNoFocusMove();
    void comboPopupIsNoFocusMove();
    void focusMovedWhileAnotherWindowIsActiveStillPairs();
    void gotFocusHandlerPassingTheFocusOn();

    void commentsStoredWithCrLf();
    void commentsLimitCountsStoredCharacters_data();
    void commentsLimitCountsStoredCharacters();

    void refusedCharacters_data();
    void refusedCharacters();
    void backColorPaintsTheEntryArea_data();
    void backColorPaintsTheEntryArea();

private:
    void showForm();
    std::unique_ptr<Form> form;
};

void EventsTest::init()
{
    form = std::make_unique<Form>();
    showForm();
}

void EventsTest::cleanup()
{
    form.reset();
}

void EventsTest::showForm()
{
    // Also called on a form that is already visible: show() then changes nothing, and the
    // activation is what brings the focus back from a closed dialog.
    form->show();
    QVERIFY(activate(form.get()));
}

// --- Change ---

enum class Write { Type, CodeDifferent, CodeIdentical, CodeEmptyOnEmpty };
// Lets the enum travel in a QVariant, which is how addColumn() and QFETCH pass row values.
Q_DECLARE_METATYPE(Write)

void EventsTest::changeCounts_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Write>("write");
    QTest::addColumn<int>("changes");
    // Three controls times four ways of writing give twelve rows, so the three kinds of box are
    // held to the same counts.
    for (const char *name : {"txtField(1)", "comboCategory", "txtField(9)"}) {
        const QString n = QString::fromLatin1(name);
        QTest::newRow(qPrintable(n + " typed three characters")) << n << Write::Type << 3;
        QTest::newRow(qPrintable(n + " code writes a different text")) << n << Write::CodeDifferent << 1;
        QTest::newRow(qPrintable(n + " code writes the same text")) << n << Write::CodeIdentical << 0;
        QTest::newRow(qPrintable(n + " code empties an empty box")) << n << Write::CodeEmptyOnEmpty << 0;
    }
}

void EventsTest::changeCounts()
{
    QFETCH(QString, control);
    QFETCH(Write, write);
    QFETCH(int, changes);
    QWidget *w = form->control(control);
    // An identical write needs a text to be identical to. The first write raises a Change of its
    // own, so the log is emptied and only the second one is counted, with 0 expected.
    if (write == Write::CodeIdentical) {
        writeByCode(w, QStringLiteral("Dune"));
        form->log.clear();
    }
    w->setFocus();
    switch (write) {
    case Write::Type:
        QTest::keyClicks(w, QStringLiteral("Abc"));
        break;
    case Write::CodeDifferent:
        writeByCode(w, QStringLiteral("Dune"));
        break;
    case Write::CodeIdentical:
        writeByCode(w, QStringLiteral("Dune"));
        break;
    case Write::CodeEmptyOnEmpty:
        writeByCode(w, QString());
        break;
    }
    // Only Change entries are counted, because setFocus() above may have logged a GotFocus in the
    // meantime.
    QCOMPARE(form->count(control + QStringLiteral(".Change")), changes);
    QCOMPARE(textOf(w), write == Write::Type               ? QStringLiteral("Abc")
                        : write == Write::CodeEmptyOnEmpty ? QString()
                                                           : QStringLiteral("Dune"));
    // Emptying by code is a change as well: the entry form relies on it.
    if (write != Write::CodeEmptyOnEmpty) {
        // The box now holds "Abc" or "Dune", so emptying it is a real difference and must count
        // exactly once. The row that began and stayed empty is skipped, as nothing would change
        // there.
        form->log.clear();
        writeByCode(w, QString());
        QCOMPARE(form->count(control + QStringLiteral(".Change")), 1);
    }
}

void EventsTest::comboListChoiceRaisesNoChange_data()
{
    QTest::addColumn<bool>("throughPopup");
    QTest::newRow("picked in the open list") << true;
    QTest::newRow("arrow key on the closed box") << false;
}

void EventsTest::comboListChoiceRaisesNoChange()
{
    QFETCH(bool, throughPopup);
    ComboBox *box = form->category;
    box->setFocus();
    // Two keys must give two Changes. This also leaves "My" as the last typed text, which the
    // comparison at the end of the test needs.
    QTest::keyClicks(box, QStringLiteral("My"));
    QCOMPARE(form->count(QStringLiteral("comboCategory.Change")), 2);
    form->log.clear();

    if (throughPopup) {
        QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView *list = box->view();
        QTRY_VERIFY(list->isVisible());
        // This only moves the highlight in the open list; the Return key that follows makes the
        // choice and closes the list. The row is looked up by text, so it does not depend on the
        // sort order.
        list->setCurrentIndex(list->model()->index(box->findText(QStringLiteral("Science Fiction")), 0));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Science Fiction"));
    } else {
        // Starts from the first item so that one Down key has a known result, item 1, which is
        // Art/Photography in the sorted list. The log is cleared again so that only the key is
        // judged.
        box->setCurrentIndex(0);
        form->log.clear();
        QTest::keyClick(box, Qt::Key_Down);
        QCOMPARE(box->text(), box->itemText(1));
    }
    QCOMPARE(form->count(QStringLiteral("comboCategory.Change")), 0);

    // Typing after a choice is compared with the chosen text, not with the typed one before.
    QTest::keyClick(box, Qt::Key_End);
    // In the popup row "Science Fiction" gains one letter. Had the box still compared with "My",
    // or reported the choice late, the log would not hold exactly one Change. Comparing the whole
    // log also rules out stray focus events.
    QTest::keyClick(box, Qt::Key_X);
    QCOMPARE(form->log, QStringList{QStringLiteral("comboCategory.Change")});
    QVERIFY(box->text().endsWith(u'X') || box->text().endsWith(u'x'));
}

void EventsTest::comboChoicesSortIgnoringCase()
{
    ComboBox box(QStringLiteral("comboCategory"), nullptr);
    QStringList indexes;
    // Each insert returns the position at that moment. Apple goes in front of banana and gets 0,
    // Zebra goes last at 2, aardvark takes 0, and Banjo lands after banana at 3. The final "apple"
    // equals "Apple" when case is ignored and goes behind it, at 2, so equal choices keep their
    // order of arrival.
    for (const char *c : {"banana", "Apple", "Zebra", "aardvark", "Banjo", "cherry", "apple"})
        indexes << QString::number(box.addItemSorted(QString::fromLatin1(c)));
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    QCOMPARE(items, (QStringList{QStringLiteral("aardvark"), QStringLiteral("Apple"), QStringLiteral("apple"),
                                 QStringLiteral("banana"), QStringLiteral("Banjo"), QStringLiteral("cherry"),
                                 QStringLiteral("Zebra")}));
    // The index each choice got when it went in (later ones may move it down).
    QCOMPARE(indexes.join(u' '), QStringLiteral("0 0 2 0 3 4 2"));
    // With NoInsert, pressing Return on a typed text does not add it to the list. Without a
    // completer, typing is not extended to a matching choice, so the text holds just the keys
    // pressed.
    QCOMPARE(box.insertPolicy(), QComboBox::NoInsert);
    QVERIFY(!box.completer());
}

void EventsTest::lockedComboCannotBeChanged()
{
    ComboBox *box = form->category;
    setControlProperty(box, Prop::Text, QStringLiteral("Mystery"));
    setControlProperty(box, Prop::Locked, true);
    box->setFocus();
    // Setting the text and taking the focus may both have logged something. From here on the log
    // must stay empty, whichever key is tried.
    form->log.clear();
    // Covers the three ways the keyboard could alter the box: typing, stepping to the next choice
    // and opening the list.
    QTest::keyClicks(box, QStringLiteral("ab"));
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QVERIFY(!box->view()->isVisible());
    QCOMPARE(box->text(), QStringLiteral("Mystery"));
    QVERIFY(form->log.isEmpty());

    setControlProperty(box, Prop::Locked, false);
    // End puts the cursor behind the text, so the letter is appended and the result is exactly
    // "Mysterys", which shows that unlocking restores editing.
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_S);
    QCOMPARE(box->text(), QStringLiteral("Mysterys"));
}

// --- GotFocus and LostFocus ---

void EventsTest::focusMovesByTabAndClick()
{
    form->title->setFocus();
    QTest::keyClick(form->title, Qt::Key_Tab);
    QTest::keyClick(form->author, Qt::Key_Tab);
    QVERIFY(form->category->hasFocus());
    QTest::keyClick(form->category, Qt::Key_Tab); // to the button, which raises nothing
    // The click goes to the viewport, the child widget that receives the mouse in a scrolling text
    // area, while the focus is expected on the box itself.
    QTest::mouseClick(form->comments->viewport(), Qt::LeftButton);
    QVERIFY(form->comments->hasFocus());
    // The click lands on the combo's inner line edit, but the events must carry the combo's name.
    // Shift+Tab then goes back one place in the tab order, to the author box, whose GotFocus ends
    // the log because the focus stays there.
    QTest::mouseClick(form->category->lineEdit(), Qt::LeftButton);
    QTest::keyClick(form->category, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(form->log, (QStringList{
                            QStringLiteral("txtField(1).GotFocus"),
                            QStringLiteral("txtField(1).LostFocus"),
                            QStringLiteral("txtField(2).GotFocus"),
                            QStringLiteral("txtField(2).LostFocus"),
                            QStringLiteral("comboCategory.GotFocus"),
                            QStringLiteral("comboCategory.LostFocus"),
                            QStringLiteral("txtField(9).GotFocus"),
                            QStringLiteral("txtField(9).LostFocus"),
                            QStringLiteral("comboCategory.GotFocus"),
                            QStringLiteral("comboCategory.LostFocus"),
                            QStringLiteral("txtField(2).GotFocus"),
                        }));
}

void EventsTest::modalDialogOverTheWindowIsNoFocusMove()
{
    form->author->setFocus();
    form->log.clear();
    // The handler is registered before execModal(), which returns only when the dialog has closed;
    // the handler therefore does its work while the dialog is open.
    ModalScript script;
    QDialog dialog(form.get());
    dialog.setObjectName(QStringLiteral("frmFind"));
    auto *edit = new QLineEdit(&dialog);
    bool tookFocus = false;
    script.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        // The result is kept in a variable and checked after the dialog has closed. A failing
        // QVERIFY in here would return from the lambda before accept() and leave the dialog open.
        tookFocus = activate(&d);
        edit->setFocus();
        // Both conditions count: if the dialog had never taken the focus from the form, the empty
        // log expected below would prove nothing.
        tookFocus = tookFocus && QApplication::focusWidget() == edit;
        QTest::keyClicks(edit, QStringLiteral("find me"));
        d.accept();
    });
    execModal(dialog);
    showForm(); // as a window manager would, once the dialog has gone
    QVERIFY(tookFocus);
    QVERIFY(form->author->hasFocus());
    VERIFY_SCRIPT(script);
    QCOMPARE(form->log, QStringList());

    // And the next real move still raises both events.
    QTest::keyClick(form->author, Qt::Key_Tab);
    QCOMPARE(form->log, (QStringList{QStringLiteral("txtField(2).LostFocus"),
                                     QStringLiteral("comboCategory.GotFocus")}));
}

void EventsTest::comboPopupIsNoFocusMove()
{
    ComboBox *box = form->category;
    box->setFocus();
    form->log.clear();
    QTest::keyClick(box, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(box->view()->isVisible());
    QTest::keyClick(box->view(), Qt::Key_Escape);
    QTRY_VERIFY(!box->view()->isVisible());
    // The list opens in a window of its own, yet the box must still count as focused and log
    // neither a LostFocus on opening nor a GotFocus on closing.
    QVERIFY(box->hasFocus());
    QCOMPARE(form->log, QStringList());

    // The next real move is the category box's, as before the list opened.
    QTest::mouseClick(form->title, Qt::LeftButton);
    QCOMPARE(form->log, (QStringList{QStringLiteral("comboCategory.LostFocus"),
                                     QStringLiteral("txtField(1).GotFocus")}));
}

void EventsTest::focusMovedWhileAnotherWindowIsActiveStillPairs()
{
    form->title->setFocus();
    form->log.clear();
    ModalScript script;
    QDialog dialog(form.get());
    dialog.setObjectName(QStringLiteral("frmFind"));
    new QLineEdit(&dialog);
    bool windowWasActive = false;
    script.expectDialog(QStringLiteral("frmFind"), [&](QDialog &d) {
        windowWasActive = activate(&d);
        // Within an inactive window setFocus() only settles which child gets the focus on the next
        // activation. The title therefore gets no focus-out for this move, and its LostFocus has
        // to be made up for when the comments box comes alive, ahead of that box's GotFocus.
        form->comments->setFocus(); // the window is inactive: Qt reports no move now
        d.accept();
    });
    execModal(dialog);
    showForm();
    QVERIFY(windowWasActive);
    // The focus arrives with the window's activation, so the check is repeated for a while instead
    // of made once.
    QTRY_VERIFY(form->comments->hasFocus());
    VERIFY_SCRIPT(script);
    QCOMPARE(form->log,
             (QStringList{QStringLiteral("txtField(1).LostFocus"), QStringLiteral("txtField(9).GotFocus")}));
}

void EventsTest::gotFocusHandlerPassingTheFocusOn()
{
    // As the category box does outside the entry views: it hands the focus to the title.
    connect(form->category, &ComboBox::GotFocus, form.get(), [this] { form->title->setFocus(); });
    form->author->setFocus();
    form->log.clear();
    // The form's logging handler was connected before the one that passes the focus on, and Qt
    // calls them in that order. So the category's GotFocus is logged first, and the nested
    // setFocus() then adds its LostFocus and the title's GotFocus.
    QTest::mouseClick(form->category->lineEdit(), Qt::LeftButton);
    QVERIFY(form->title->hasFocus());
    // A click on the arrow passes the focus on as well, and the list stays closed.
    const QPoint arrow(form->category->width() - 4, form->category->height() / 2);
    // The point lies 4 pixels in from the right edge at half height, on the drop-down arrow and
    // not on the line edit.
    QTest::mouseClick(form->category, Qt::LeftButton, {}, arrow);
    QVERIFY(form->title->hasFocus());
    QVERIFY(!form->category->view()->isVisible());
    // Two clicks give four entries each: the box being left, the category's pair, and the title
    // receiving the focus. The first click leaves the author box, the second the title.
    QCOMPARE(form->log, (QStringList{
                            QStringLiteral("txtField(2).LostFocus"),
                            QStringLiteral("comboCategory.GotFocus"),
                            QStringLiteral("comboCategory.LostFocus"),
                            QStringLiteral("txtField(1).GotFocus"),
                            QStringLiteral("txtField(1).LostFocus"),
                            QStringLiteral("comboCategory.GotFocus"),
                            QStringLiteral("comboCategory.LostFocus"),
                            QStringLiteral("txtField(1).GotFocus"),
                        }));
    // Where the box may be entered, the same click opens the list.
    disconnect(form->category, &ComboBox::GotFocus, form.get(), nullptr);
    // The disconnect names the form as receiver, and the logging handler has the same one, so the
    // category's GotFocus is no longer logged either. Only the list's visibility is checked from
    // here.
    QTest::mouseClick(form->category, Qt::LeftButton, {}, arrow);
    QTRY_VERIFY(form->category->view()->isVisible());
}

// --- The comments box ---

void EventsTest::commentsStoredWithCrLf()
{
    MultiLineTextBox *box = form->comments;
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("First edition"));
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, QStringLiteral("signed"));
    // Shift+Return makes a line break inside a paragraph in Qt's editor, not a new paragraph, but
    // it must be stored as CR LF just like a plain Return.
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(box, QStringLiteral("boxed"));
    QCOMPARE(box->text(), QStringLiteral("First edition\r\nsigned\r\nboxed"));
    // Writing back what the box holds (as trimming does) leaves the user's editing alone.
    box->setText(box->text());
    // Replacing the document would drop the undo history and move the cursor to the start, so
    // these two checks show that an identical write was skipped. characterCount() includes the
    // closing paragraph mark, hence the minus 1 for the end position.
    QVERIFY(box->document()->isUndoAvailable());
    QCOMPARE(box->textCursor().position(), int(box->document()->characterCount() - 1));

    // Read back from the file: shown on three lines, stored unchanged, and no edit.
    form->log.clear();
    const QString stored = QStringLiteral("Gift\r\nfrom\r\nAnna");
    box->setText(stored);
    // Each CR LF must become one block break. If CR and LF were taken separately there would be
    // more than three blocks.
    QCOMPARE(box->document()->blockCount(), 3);
    QCOMPARE(box->text(), stored);
    QCOMPARE(form->count(QStringLiteral("txtField(9).Change")), 1);
    // The same text is written twice more, once directly and once through the test helper, and the
    // count must stay at 1.
    box->setText(stored);
    testenv::setControlText(box, stored);
    QCOMPARE(form->count(QStringLiteral("txtField(9).Change")), 1);
}

enum class Entry { Type, Paste };
Q_DECLARE_METATYPE(Entry)

void EventsTest::commentsLimitCountsStoredCharacters_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("stored");
    const QString a253(253, u'a');
    const QString a254(254, u'a');
    const QString a255(255, u'a');
    QTest::newRow("typing stops at 255") << QString() << Entry::Type << QString(260, u'a') << a255;
    // 253 characters plus CR LF make exactly 255, the limit set on the comments box.
    QTest::newRow("typed line break fits in the last two")
        << a253 << Entry::Type << QStringLiteral("\n") << a253 + "\r\n";
    // With 254 stored, a break would make 256 and is refused whole, but the following "b" is the
    // 255th character and still goes in.
    QTest::newRow("typed line break refused with one left")
        << a254 << Entry::Type << QStringLiteral("\nb") << a254 + "b";
    // "x" with its line break takes 3, which leaves room for 252 of the 300 typed letters.
    QTest::newRow("typing after a line break") << QStringLiteral("x\r\n") << Entry::Type << QString(300, u'b')
                                               << QStringLiteral("x\r\n") + QString(252, u'b');
    QTest::newRow("paste cut at 255")
        << QString() << Entry::Paste << QString(300, u'p') << QString(255, u'p');
    // 250 plus "12" is 252, the line break makes 254, and "3" is the 255th; "4" is cut off.
    QTest::newRow("pasted line breaks count two")
        << QString(250, u'a') << Entry::Paste << QStringLiteral("12\r\n34") << QString(250, u'a') + "12\r\n3";
    // 254 are stored and the break needs two, so the paste ends in front of it. Unlike typing,
    // nothing behind the break is taken, so "z" is lost although it alone would fit.
    QTest::newRow("paste never splits a line break")
        << a253 + "x" << Entry::Paste << QStringLiteral("\r\nz") << a253 + "x";
    QTest::newRow("pasted lone LF stored as CR LF")
        << QString() << Entry::Paste << QStringLiteral("a\nb\rc") << QStringLiteral("a\r\nb\r\nc");
}

void EventsTest::commentsLimitCountsStoredCharacters()
{
    QFETCH(QString, before);
    QFETCH(Entry, entry);
    QFETCH(QString, input);
    QFETCH(QString, stored);
    MultiLineTextBox *box = form->comments;
    box->setText(before);
    box->setFocus();
    // The input has to be added behind the text just set, so the cursor is moved to the end
    // explicitly.
    box->moveCursor(QTextCursor::End);
    if (entry == Entry::Paste) {
        paste(box, input);
    } else {
        // A line feed in the row's input stands for the Return key. The other characters are plain
        // ASCII, so the conversion to a single char loses nothing.
        for (QChar c : input) {
            if (c == u'\n')
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::keyClick(box, c.toLatin1());
        }
    }
    QCOMPARE(box->text(), stored);
}

void EventsTest::refusedCharacters_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("shown");
    const QString macron = QStringLiteral("Gr\u0101f");     // a with macron
    const QString emoji = QStringLiteral("Go \U0001F600!"); // a surrogate pair
    // All of these have a code in Windows-1252, among them the euro sign, the long dash and the oe
    // ligature, which Latin-1 lacks. The a with macron and the emoji above have none.
    const QString latin = QStringLiteral("Caf\u00e9 \u00c5ngstr\u00f6m \u00bd \u20ac5 \u2014 \u0153");
    for (const char *name : {"txtField(1)", "comboCategory", "txtField(9)"}) {
        const QString n = QString::fromLatin1(name);
        QTest::newRow(qPrintable(n + " typed macron")) << n << Entry::Type << macron << QStringLiteral("Grf");
        QTest::newRow(qPrintable(n + " pasted macron"))
            << n << Entry::Paste << macron << QStringLiteral("Grf");
        QTest::newRow(qPrintable(n + " typed emoji")) << n << Entry::Type << emoji << QStringLiteral("Go !");
        QTest::newRow(qPrintable(n + " pasted emoji"))
            << n << Entry::Paste << emoji << QStringLiteral("Go !");
        QTest::newRow(qPrintable(n + " typed Latin and euro")) << n << Entry::Type << latin << latin;
        QTest::newRow(qPrintable(n + " pasted Latin and euro")) << n << Entry::Paste << latin << latin;
    }
    // Control characters in a one-line box would break the list's line and each printout:
    // each run of them becomes one space. Comments keep their line breaks.
    for (const char *name : {"txtField(1)", "comboCategory"}) {
        const QString n = QString::fromLatin1(name);
        QTest::newRow(qPrintable(n + " pasted lines"))
            << n << Entry::Paste << QStringLiteral("Line one\r\nLine two")
            << QStringLiteral("Line one Line two");
        // The literal is split after \x7f because a following "c" would be read as another hex
        // digit of the escape. Each of the three control characters is a run of one, so three
        // spaces result, and the one at the end is kept.
        QTest::newRow(qPrintable(n + " pasted tab, delete and a C0 code")) << n << Entry::Paste
                                                                           << QStringLiteral("a\tb\x7f"
                                                                                             "c\x01")
                                                                           << QStringLiteral("a b c ");
    }
    QTest::newRow("txtField(9) pasted lines kept")
        << QStringLiteral("txtField(9)") << Entry::Paste << QStringLiteral("Line one\r\nLine two")
        << QStringLiteral("Line one\r\nLine two");
    // The no-break space is a character of its own in the file and must stay one.
    QTest::newRow("txtField(9) pasted no-break space")
        << QStringLiteral("txtField(9)") << Entry::Paste << QStringLiteral("1\u00a0000")
        << QStringLiteral("1\u00a0000");
}

void EventsTest::refusedCharacters()
{
    QFETCH(QString, control);
    QFETCH(Entry, entry);
    QFETCH(QString, input);
    QFETCH(QString, shown);
    QWidget *w = form->control(control);
    w->setFocus();
    if (entry == Entry::Paste) {
        paste(w, input);
    } else {
        // Character by character as a keyboard sends them; a surrogate pair comes as one key.
        for (int i = 0; i < input.size(); ++i) {
            // A pair takes two code units and must go out in one event. In "Go " followed by the
            // emoji and "!", the pair starts at index 3; i is moved on to 4 and the loop then goes
            // to 5, the exclamation mark.
            const int n = input[i].isHighSurrogate() ? 2 : 1;
            // The character travels as the event's text with key code 0, so characters without a
            // Qt key constant can be sent as well.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, input.mid(i, n));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, input.mid(i, n));
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
            i += n - 1;
        }
    }
    // Typing the macron word sends four keys but leaves "Grf", so three Changes are expected
    // below; pasting it gives the same text with one.
    QCOMPARE(textOf(w), shown);
    // A refused character is no edit: one Change per character taken, one for a paste.
    QCOMPARE(form->count(control + QStringLiteral(".Change")), entry == Entry::Type ? int(shown.size()) : 1);
}

void EventsTest::backColorPaintsTheEntryArea_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("text box") << QStringLiteral("txtField(1)");
    QTest::newRow("combo box") << QStringLiteral("comboCategory");
    QTest::newRow("comments box") << QStringLiteral("txtField(9)");
}

void EventsTest::backColorPaintsTheEntryArea()
{
    QFETCH(QString, control);
    QWidget *w = form->control(control);
    // The lowest byte is red, then green, then blue: 0x00FFFF has red and green full and is
    // yellow, while 0xFFFF00 further down has green and blue full and is cyan.
    setControlProperty(w, Prop::BackColor, 0x00FFFFu); // yellow
    QWidget *area = w;
    // A combo box shows its text in an inner line edit, so that is where the colour must arrive.
    if (auto *c = qobject_cast<QComboBox *>(w))
        area = c->lineEdit();
    QCOMPARE(area->palette().color(QPalette::Base), QColor(Qt::yellow));
    const QImage shot = w->grab().toImage();
    // A point three quarters of the way across the entry area, converted to w's coordinates
    // because the picture is taken of the whole control.
    const QPoint inside = area->mapTo(w, area->rect().center()) + QPoint(area->width() / 4, 0);
    // The palette only says what should be painted; the pixel shows what was. The second colour
    // then proves that a later change is painted too.
    QCOMPARE(QColor(shot.pixel(inside)), QColor(Qt::yellow));
    setControlProperty(w, Prop::BackColor, 0xFFFF00u); // cyan
    QCOMPARE(QColor(w->grab().toImage().pixel(inside)), QColor(Qt::cyan));
}

// The class has Q_OBJECT inside a .cpp file, so moc's output is included at the very end, where
// the class is already defined.
RT_TEST_MAIN(EventsTest)
#include "tst_events.moc"
