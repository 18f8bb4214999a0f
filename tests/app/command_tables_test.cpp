// The frame's command tables against each other and against the command targets: every
// command the menus, the toolbar and the keys reach is in the command table once, some
// target of the running IDE answers it, a menu item shows one of its command's own keys,
// and no key belongs to two commands.
#include "shell_fixture.h"

#include "app/command_table.h"

#include <QAction>
#include <QKeySequence>
#include <QMap>
#include <QSet>
#include <QTest>

namespace {

// Every command some entry reaches: menu items, toolbar buttons, commands with keys.
QList<unsigned> ReachedCommands() {
    QList<unsigned> ids;
    for (const MenuPopupInfo& popup : MenuTable())
        for (const MenuItemInfo& item : popup.items)
            if (item.id != 0) ids << item.id;
    for (unsigned id : ToolbarButtons())
        if (id != 0) ids << id;
    for (const CommandInfo& command : CommandTable())
        if (command.keys) ids << command.id;
    return ids;
}

} // namespace

class CommandTablesTest : public QObject {
    Q_OBJECT
private slots:
    void init() { ShellFixture::ClearSettings(); }

    void everyCommandIsInTheCommandTableOnce() {
        QMap<unsigned, int> rows;
        for (const CommandInfo& command : CommandTable()) {
            ++rows[command.id];
            QVERIFY2(command.prompt && *command.prompt, qPrintable(QString::number(command.id)));
        }
        for (auto it = rows.cbegin(); it != rows.cend(); ++it)
            QVERIFY2(it.value() == 1,
                     qPrintable(QStringLiteral("%1 has %2 rows").arg(it.key()).arg(it.value())));
        for (unsigned id : ReachedCommands())
            QVERIFY2(FindCommand(id), qPrintable(QStringLiteral("%1 has no row").arg(id)));
        // Nothing in the table that no entry reaches.
        for (const CommandInfo& command : CommandTable())
            QVERIFY2(ReachedCommands().contains(command.id),
                     qPrintable(QStringLiteral("%1 is reached by nothing").arg(command.id)));
    }

    void aMenuItemShowsOneOfItsCommandsKeys() {
        for (const MenuPopupInfo& popup : MenuTable()) {
            for (const MenuItemInfo& item : popup.items) {
                if (item.id == 0) continue;
                const QString text = QString::fromUtf8(item.text);
                const qsizetype tab = text.indexOf(QLatin1Char('\t'));
                if (tab < 0) continue;
                const QKeySequence shown(text.mid(tab + 1), QKeySequence::PortableText);
                const CommandInfo* command = FindCommand(item.id);
                QVERIFY(command);
                QVERIFY2(AcceleratorsOf(*command).contains(shown),
                         qPrintable(QStringLiteral("%1 shows %2, its keys are %3")
                                        .arg(text)
                                        .arg(shown.toString())
                                        .arg(QString::fromLatin1(command->keys ? command->keys
                                                                               : "none"))));
            }
        }
    }

    void noKeyBelongsToTwoCommands() {
        QMap<QString, unsigned> owner;
        for (const CommandInfo& command : CommandTable()) {
            for (const QKeySequence& key : AcceleratorsOf(command)) {
                QVERIFY2(!key.isEmpty(), command.keys);
                const QString name = key.toString(QKeySequence::PortableText);
                QVERIFY2(!owner.contains(name), qPrintable(QStringLiteral("%1: %2 and %3")
                                                               .arg(name)
                                                               .arg(owner.value(name))
                                                               .arg(command.id)));
                owner.insert(name, command.id);
            }
        }
    }

    void someTargetAnswersEveryCommand() {
        ShellFixture shell;
        CMainFrame* frame = shell.Start({shell.WriteSource("prog.asm", "mov ax, bx\r\n")});
        QVERIFY(frame);
        for (unsigned id : ReachedCommands()) {
            CCmdUI ui(id);
            QVERIFY2(frame->RouteCmdMsg(id, &ui),
                     qPrintable(QStringLiteral("nobody answers %1").arg(id)));
            // The action the frame made for it carries the table's keys.
            QAction* action = frame->CommandAction(id);
            QCOMPARE(action->shortcuts(), AcceleratorsOf(*FindCommand(id)));
        }
    }
};

QTEST_MAIN(CommandTablesTest)
#include "command_tables_test.moc"
