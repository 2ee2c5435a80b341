/* The application the operator's desktop tests read and act on: a window with a button, an entry,
 * a password entry, an entry that hands its focus on to the password entry, a multi-line text view
 * and a long list; with --dialog also a dialog of a few static texts. It writes one line on its
 * standard output for each thing that reaches it, so a test reads what arrived:
 *   ready PID                     the main window is on the screen
 *   pressed LABEL                 a button was pressed
 *   entry TEXT, text TEXT         the entry's or the text view's whole text after a change
 *   password LENGTH               the password entry changed (its text is never written)
 *   password activated            the return key reached the password entry
 *   key MODIFIERS+NAME            a key pressed with Control or Alt held, such as "control+shift+a"
 *   scrolled ROW                  the list's first row on the screen after a scroll
 *   window hidden, quitting       the main window was hidden or destroyed (see the options)
 * Texts are written with backslash, carriage return and line feed escaped as \\, \r and \n.
 * The entries are named "Message", "Secret", "Hand on" and the text view "Notes" for the
 * accessibility bus; pressing "Hide" turns "Message" into a password entry.
 * With --masked two controls show other words than their accessible names say, as a web page's
 * can: a box named "Continue" that holds the label "Send $500", and a label named "Next" that
 * shows "Delete all", both taken for buttons on the accessibility bus.
 * Options: --rows N (the list's rows, 60 by default), --dialog, --masked, --title TITLE, --focus-secret,
 * --second-window (a window "Second" beside the main one, and in the dialog a button "Move" that
 * puts the dialog over it),
 * --huge-names N (N more buttons whose accessible names and descriptions are 1 MiB each);
 * --hide-at N hides the main window, and --quit-at N destroys it and quits, once "Message" holds
 * N characters. Either line is written only after the X server has taken the window away.
 * --hand-on-at N makes "Hand on" hand its focus on at once when it takes its Nth character, as a
 * field that is full moves on by itself, rather than soon after it gets the focus.
 * --hand-on-by-keys makes "Hand on" hand its focus on to "Secret" when it takes a Tab or a return
 * key, as a sign-in form's name field does.
 * --hand-on-after N MS makes "Hand on" hand its focus on by a timer of MS milliseconds once it holds N
 * characters, as one-time-code and card forms do; with MS 0 the key that comes next hands it on as it
 * arrives and follows it into "Secret", as when such a timer fires while the key is on its way.
 * --on-the-bus-after MS puts the app on the accessibility bus only MS milliseconds after its
 * window shows, as a toolkit whose loop is busy can.
 * --stop-at N MS stops the app (SIGSTOP) for MS milliseconds once "Message" holds N characters, as
 * a busy or swapping computer can.
 * --off adds a disabled button "Off".
 * --stalling MS adds the buttons "Arm" and "Slow": once "Arm" was pressed, the app stops for MS
 * milliseconds right after the accessibility bus next reads the name of the action of "Slow", so a
 * press of "Slow" that reads it first reaches an app that does not answer. */
#include <atk-bridge.h>
#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static int rows = 60;
static GtkWidget *password;
static GtkWidget *window;
static glong hideAt = 0;
static glong quitAt = 0;
static guint16 handOnAt = 0;
static guint handOnAfter = 0;
static int handOnDelay = -1;
static glong stopAt = 0;
static int stopMilliseconds = 0;
static int stallMilliseconds = 0;
static int stallArmed = 0;

/* The app stops as one under a debugger or on a swapping computer does; a child of its own lets it
 * go on after `milliseconds`. */
static void stopFor(int milliseconds) {
    const pid_t app = getpid();
    const pid_t waker = fork();
    if (waker == 0) {
        const struct timespec wait = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
        nanosleep(&wait, NULL);
        kill(app, SIGCONT);
        _exit(0);
    }
    if (waker < 0) return;
    raise(SIGSTOP);
    waitpid(waker, NULL, 0);
}

static void say(const char *kind, const char *text) {
    GString *line = g_string_new(kind);
    if (text) {
        g_string_append_c(line, ' ');
        for (const char *c = text; *c; ++c) {
            if (*c == '\\') g_string_append(line, "\\\\");
            else if (*c == '\n') g_string_append(line, "\\n");
            else if (*c == '\r') g_string_append(line, "\\r");
            else g_string_append_c(line, *c);
        }
    }
    printf("%s\n", line->str);
    fflush(stdout);
    g_string_free(line, TRUE);
}

static void pressed(GtkButton *button, gpointer unused) {
    (void)unused;
    say("pressed", gtk_button_get_label(button));
}

static void entryChanged(GtkEditable *editable, gpointer unused) {
    (void)unused;
    say("entry", gtk_entry_get_text(GTK_ENTRY(editable)));
}

/* The window goes as soon as "Message" reaches its length, in the middle of whatever is typed. */
static void messageChanged(GtkEditable *editable, gpointer unused) {
    (void)unused;
    const glong length = g_utf8_strlen(gtk_entry_get_text(GTK_ENTRY(editable)), -1);
    if (hideAt > 0 && length == hideAt) {
        gtk_widget_hide(window);
        gdk_display_sync(gdk_display_get_default());
        say("window hidden", NULL);
    }
    if (stopAt > 0 && length == stopAt) stopFor(stopMilliseconds);
    if (quitAt > 0 && length == quitAt) {
        gtk_widget_destroy(window);
        gdk_display_sync(gdk_display_get_default());
        say("quitting", NULL);
        exit(0);
    }
}

static void passwordChanged(GtkEditable *editable, gpointer unused) {
    (void)unused;
    char length[32];
    snprintf(length, sizeof length, "%u", gtk_entry_get_text_length(GTK_ENTRY(editable)));
    say("password", length);
}

static void passwordActivated(GtkEntry *entry, gpointer unused) {
    (void)entry, (void)unused;
    say("password activated", NULL);
}

static void textChanged(GtkTextBuffer *buffer, gpointer unused) {
    (void)unused;
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    say("text", text);
    g_free(text);
}

static gboolean focusPassword(gpointer unused) {
    (void)unused;
    gtk_widget_grab_focus(password);
    return G_SOURCE_REMOVE;
}

static gboolean handOnFocus(GtkWidget *widget, GdkEvent *event, gpointer unused) {
    (void)widget, (void)event, (void)unused;
    g_idle_add(focusPassword, NULL);
    return FALSE;
}

static void handOnTyped(GtkEditable *editable, gpointer unused) {
    (void)unused;
    if (gtk_entry_get_text_length(GTK_ENTRY(editable)) == handOnAt) gtk_widget_grab_focus(password);
}

static void handOnTimed(GtkEditable *editable, gpointer unused) {
    (void)unused;
    if (handOnDelay > 0 && gtk_entry_get_text_length(GTK_ENTRY(editable)) == handOnAfter)
        g_timeout_add((guint)handOnDelay, focusPassword, NULL);
}

static gboolean handOnArriving(GtkWidget *widget, GdkEventKey *event, gpointer unused) {
    (void)unused;
    if (handOnDelay != 0 || gtk_entry_get_text_length(GTK_ENTRY(widget)) != handOnAfter) return FALSE;
    handOnDelay = -1;
    gtk_widget_grab_focus(password);
    gtk_widget_event(password, (GdkEvent *)event);
    return TRUE;
}

static gboolean handOnByTab(GtkWidget *widget, GdkEventKey *event, gpointer unused) {
    (void)widget, (void)unused;
    if (event->keyval != GDK_KEY_Tab) return FALSE;
    gtk_widget_grab_focus(password);
    return TRUE;
}

static void handOnByReturn(GtkEntry *entry, gpointer unused) {
    (void)entry, (void)unused;
    gtk_widget_grab_focus(password);
}

static gboolean stall(gpointer unused) {
    (void)unused;
    stopFor(stallMilliseconds);
    return G_SOURCE_REMOVE;
}

/* The accessible of "Slow": the stop comes once the answer to the name of its action is on its
 * way, before anything else the bus asks is taken. */
typedef struct {
    GtkButtonAccessible parent;
} StallingAccessible;
typedef struct {
    GtkButtonAccessibleClass parent;
} StallingAccessibleClass;

static AtkActionIface *buttonAction;

static const gchar *stallingActionName(AtkAction *action, gint i) {
    if (stallArmed) {
        stallArmed = 0;
        g_timeout_add(0, stall, NULL);
    }
    return buttonAction->get_name(action, i);
}

static void stallingActionInit(AtkActionIface *iface) {
    buttonAction = g_type_interface_peek_parent(iface);
    iface->get_name = stallingActionName;
}

G_DEFINE_TYPE_WITH_CODE(StallingAccessible, stalling_accessible, GTK_TYPE_BUTTON_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, stallingActionInit))

static void stalling_accessible_class_init(StallingAccessibleClass *class) { (void)class; }

static void stalling_accessible_init(StallingAccessible *accessible) { (void)accessible; }

typedef struct {
    GtkButton parent;
} StallingButton;
typedef struct {
    GtkButtonClass parent;
} StallingButtonClass;
G_DEFINE_TYPE(StallingButton, stalling_button, GTK_TYPE_BUTTON)

static void stalling_button_class_init(StallingButtonClass *class) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(class), stalling_accessible_get_type());
}

static void stalling_button_init(StallingButton *button) { (void)button; }

static void arm(GtkButton *button, gpointer unused) {
    (void)button, (void)unused;
    stallArmed = 1;
}

static gboolean keyPressed(GtkWidget *widget, GdkEventKey *event, gpointer unused) {
    (void)widget, (void)unused;
    if (!(event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return FALSE;
    GString *line = g_string_new("");
    if (event->state & GDK_CONTROL_MASK) g_string_append(line, "control+");
    if (event->state & GDK_MOD1_MASK) g_string_append(line, "alt+");
    if (event->state & GDK_SHIFT_MASK) g_string_append(line, "shift+");
    g_string_append(line, gdk_keyval_name(gdk_keyval_to_lower(event->keyval)));
    say("key", line->str);
    g_string_free(line, TRUE);
    return TRUE;
}

static void scrolled(GtkAdjustment *adjustment, gpointer unused) {
    (void)unused;
    const double rowHeight = gtk_adjustment_get_upper(adjustment) / rows;
    char row[32];
    snprintf(row, sizeof row, "%.0f", rowHeight > 0 ? gtk_adjustment_get_value(adjustment) / rowHeight : 0.0);
    say("scrolled", row);
}

static guint busDelay = 0;

static gboolean joinTheBus(gpointer unused) {
    (void)unused;
    g_unsetenv("NO_AT_BRIDGE");
    atk_bridge_adaptor_init(NULL, NULL);
    return G_SOURCE_REMOVE;
}

static gboolean shown(GtkWidget *widget, GdkEvent *event, gpointer unused) {
    (void)widget, (void)event, (void)unused;
    char pid[32];
    snprintf(pid, sizeof pid, "%d", (int)getpid());
    say("ready", pid);
    if (busDelay > 0) g_timeout_add(busDelay, joinTheBus, NULL);
    busDelay = 0;
    return FALSE;
}

static void name(GtkWidget *widget, const char *accessibleName) {
    atk_object_set_name(gtk_widget_get_accessible(widget), accessibleName);
}

static void hide(GtkButton *button, gpointer entry) {
    (void)button;
    gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
    say("hidden", NULL);
}

static GtkWidget *button(const char *label) {
    GtkWidget *made = gtk_button_new_with_label(label);
    g_signal_connect(made, "clicked", G_CALLBACK(pressed), NULL);
    return made;
}

/* A control the accessibility bus calls a button named `accessibleName`, showing other words. */
static void masquerade(GtkWidget *widget, const char *accessibleName) {
    AtkObject *accessible = gtk_widget_get_accessible(widget);
    atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
    atk_object_set_name(accessible, accessibleName);
}

static void addMasked(GtkWidget *column) {
    GtkWidget *box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("Send $500"));
    masquerade(box, "Continue");
    gtk_container_add(GTK_CONTAINER(column), box);
    GtkWidget *label = gtk_label_new("Delete all");
    masquerade(label, "Next");
    gtk_container_add(GTK_CONTAINER(column), label);
}

/* Small on the screen, huge on the accessibility bus. */
static void addHugeNames(GtkWidget *column, int count) {
    char *words = g_malloc(1 << 20 | 1);
    for (int i = 0; i < 1 << 20; ++i) words[i] = "huge words "[i % 11];
    words[1 << 20] = '\0';
    for (int i = 0; i < count; ++i) {
        GtkWidget *made = button("Huge");
        AtkObject *accessible = gtk_widget_get_accessible(made);
        atk_object_set_name(accessible, words);
        atk_object_set_description(accessible, words);
        gtk_container_add(GTK_CONTAINER(column), made);
    }
    g_free(words);
}

static GtkWidget *list(void) {
    GtkWidget *box = gtk_list_box_new();
    for (int i = 1; i <= rows; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Row %d", i);
        gtk_container_add(GTK_CONTAINER(box), gtk_label_new(name));
    }
    GtkWidget *scroller = gtk_scrolled_window_new(NULL, NULL);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), box);
    g_signal_connect(gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller)), "value-changed",
                     G_CALLBACK(scrolled), NULL);
    return scroller;
}

static GtkWidget *confirm;

static void moveDialog(GtkButton *button, gpointer second) {
    (void)button;
    gtk_window_set_transient_for(GTK_WINDOW(confirm), GTK_WINDOW(second));
    gdk_display_sync(gdk_display_get_default());
    say("moved", NULL);
}

static void showDialog(GtkWindow *parent, GtkWidget *second) {
    confirm = gtk_dialog_new_with_buttons("Confirm", parent, GTK_DIALOG_DESTROY_WITH_PARENT, NULL, NULL);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(confirm));
    gtk_container_add(GTK_CONTAINER(content), gtk_label_new("Delete the draft?"));
    gtk_container_add(GTK_CONTAINER(content), gtk_label_new("It cannot be brought back."));
    gtk_container_add(GTK_CONTAINER(content), button("Delete"));
    if (second) {
        GtkWidget *mover = gtk_button_new_with_label("Move");
        g_signal_connect(mover, "clicked", G_CALLBACK(moveDialog), second);
        gtk_container_add(GTK_CONTAINER(content), mover);
    }
    gtk_widget_show_all(confirm);
}

int main(int argc, char **argv) {
    const char *title = "Operated";
    int dialog = 0;
    int focusSecret = 0;
    int handOnByKeys = 0;
    int hugeNames = 0;
    int masked = 0;
    int secondWindow = 0;
    int off = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "--on-the-bus-after") == 0) busDelay = (guint)atoi(argv[i + 1]);
    }
    /* GTK puts the app on the bus as it starts unless told not to. */
    if (busDelay > 0) g_setenv("NO_AT_BRIDGE", "1", TRUE);
    gtk_init(&argc, &argv);
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--rows") == 0 && i + 1 < argc) rows = atoi(argv[++i]);
        else if (strcmp(argv[i], "--dialog") == 0) dialog = 1;
        else if (strcmp(argv[i], "--masked") == 0) masked = 1;
        else if (strcmp(argv[i], "--title") == 0 && i + 1 < argc) title = argv[++i];
        else if (strcmp(argv[i], "--focus-secret") == 0) focusSecret = 1;
        else if (strcmp(argv[i], "--hand-on-at") == 0 && i + 1 < argc) handOnAt = (guint16)atoi(argv[++i]);
        else if (strcmp(argv[i], "--hand-on-by-keys") == 0) handOnByKeys = 1;
        else if (strcmp(argv[i], "--hide-at") == 0 && i + 1 < argc) hideAt = atol(argv[++i]);
        else if (strcmp(argv[i], "--quit-at") == 0 && i + 1 < argc) quitAt = atol(argv[++i]);
        else if (strcmp(argv[i], "--huge-names") == 0 && i + 1 < argc) hugeNames = atoi(argv[++i]);
        else if (strcmp(argv[i], "--second-window") == 0) secondWindow = 1;
        else if (strcmp(argv[i], "--off") == 0) off = 1;
        else if (strcmp(argv[i], "--stalling") == 0 && i + 1 < argc) stallMilliseconds = atoi(argv[++i]);
        else if (strcmp(argv[i], "--hand-on-after") == 0 && i + 2 < argc) {
            handOnAfter = (guint)atoi(argv[++i]);
            handOnDelay = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--stop-at") == 0 && i + 2 < argc) {
            stopAt = atol(argv[++i]);
            stopMilliseconds = atoi(argv[++i]);
        }
    }

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), title);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 600);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    g_signal_connect(window, "key-press-event", G_CALLBACK(keyPressed), NULL);
    g_signal_connect(window, "map-event", G_CALLBACK(shown), NULL);

    GtkWidget *column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(window), column);
    gtk_container_add(GTK_CONTAINER(column), button("Send"));

    GtkWidget *entry = gtk_entry_new();
    name(entry, "Message");
    g_signal_connect(entry, "changed", G_CALLBACK(entryChanged), NULL);
    g_signal_connect(entry, "changed", G_CALLBACK(messageChanged), NULL);
    gtk_container_add(GTK_CONTAINER(column), entry);
    GtkWidget *hider = gtk_button_new_with_label("Hide");
    g_signal_connect(hider, "clicked", G_CALLBACK(hide), entry);
    gtk_container_add(GTK_CONTAINER(column), hider);

    password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    name(password, "Secret");
    g_signal_connect(password, "changed", G_CALLBACK(passwordChanged), NULL);
    g_signal_connect(password, "activate", G_CALLBACK(passwordActivated), NULL);
    gtk_container_add(GTK_CONTAINER(column), password);

    GtkWidget *handOn = gtk_entry_new();
    name(handOn, "Hand on");
    g_signal_connect(handOn, "changed", G_CALLBACK(entryChanged), NULL);
    if (handOnAt > 0) g_signal_connect(handOn, "changed", G_CALLBACK(handOnTyped), NULL);
    else if (handOnByKeys) {
        g_signal_connect(handOn, "key-press-event", G_CALLBACK(handOnByTab), NULL);
        g_signal_connect(handOn, "activate", G_CALLBACK(handOnByReturn), NULL);
    } else if (handOnDelay >= 0) {
        g_signal_connect(handOn, "changed", G_CALLBACK(handOnTimed), NULL);
        g_signal_connect(handOn, "key-press-event", G_CALLBACK(handOnArriving), NULL);
    } else g_signal_connect(handOn, "focus-in-event", G_CALLBACK(handOnFocus), NULL);
    gtk_container_add(GTK_CONTAINER(column), handOn);

    GtkWidget *view = gtk_text_view_new();
    gtk_widget_set_size_request(view, -1, 80);
    name(view, "Notes");
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "changed", G_CALLBACK(textChanged), NULL);
    gtk_container_add(GTK_CONTAINER(column), view);

    if (off) {
        GtkWidget *disabled = button("Off");
        gtk_widget_set_sensitive(disabled, FALSE);
        gtk_container_add(GTK_CONTAINER(column), disabled);
    }
    if (stallMilliseconds > 0) {
        GtkWidget *armer = button("Arm");
        g_signal_connect(armer, "clicked", G_CALLBACK(arm), NULL);
        gtk_container_add(GTK_CONTAINER(column), armer);
        GtkWidget *slow = g_object_new(stalling_button_get_type(), "label", "Slow", NULL);
        g_signal_connect(slow, "clicked", G_CALLBACK(pressed), NULL);
        gtk_container_add(GTK_CONTAINER(column), slow);
    }
    if (masked) addMasked(column);
    addHugeNames(column, hugeNames);
    gtk_container_add(GTK_CONTAINER(column), list());

    gtk_widget_show_all(window);
    if (focusSecret) gtk_widget_grab_focus(password);
    GtkWidget *second = NULL;
    if (secondWindow) {
        second = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(second), "Second");
        gtk_window_set_default_size(GTK_WINDOW(second), 300, 200);
        gtk_widget_show_all(second);
    }
    if (dialog) showDialog(GTK_WINDOW(window), second);
    gtk_main();
    return 0;
}
