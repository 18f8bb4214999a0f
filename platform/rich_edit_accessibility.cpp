// Assistive technology and the editor widget. The editing component tells assistive
// technology of every text change and caret move as a character offset from the start of
// the text, counted afresh each time, and the toolkit makes a widget's accessible as soon
// as the widget is shown, whether anything listens or not: on a long file every keystroke
// and every repaint would walk the text up to the caret. So while nothing listens, the
// widget has a plain accessible of its own and takes only the change notices that come
// before an edit (they carry no offset); once assistive technology listens, it gets the
// component's own text interface and change reports back.

#include "platform/rich_edit.h"

#include <QAccessibleWidget>

namespace {

// Whether assistive technology listens: asked of the toolkit at the first widget, then
// told by it.
bool& Listening() {
    static bool listening = QAccessible::isActive();
    return listening;
}

class QuietEditAccessible : public QAccessibleWidget {
public:
    explicit QuietEditAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::EditableText) {}
};

// Asked before the component's own factory, which answers only for its base class.
QAccessibleInterface* QuietEditFactory(const QString& className, QObject* object) {
    if (Listening() || !object || !object->isWidgetType() ||
        className != QLatin1StringView(CRichEditCtrl::staticMetaObject.className()))
        return nullptr;
    return new QuietEditAccessible(static_cast<QWidget*>(object));
}

} // namespace

void CRichEditCtrl::FollowAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(QuietEditFactory);
        return true;
    }();
    (void)installed;
    unsigned long mask = SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE;
    if (Listening()) mask |= SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT; // what the component reports
    SendScintilla(SCI_SETMODEVENTMASK, mask);
}

void CRichEditCtrl::accessibilityActiveChanged(bool active) {
    Listening() = active;
    FollowAccessibility();
    // The accessible made for the other state goes; the next query makes the right one.
    if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(this)) {
        const bool quiet = dynamic_cast<QuietEditAccessible*>(iface) != nullptr;
        if (quiet == active) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
    }
}
