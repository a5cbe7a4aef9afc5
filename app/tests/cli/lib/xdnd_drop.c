/* Drops one file onto the first window of the display that takes drops, the way a
 * file manager does (the X drag-and-drop protocol, version 5), at a point of the
 * screen. Usage: xdnd_drop FILE X Y. Exits 0 once the window said it has finished. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Plays the dragging side of a drop without a real pointer grab: main looks for a target window,
   announces the file with enter and position messages, then answers the target's events until it
   reports the end or ten seconds pass. The connection and the atoms are shared by the helpers, so
   main fills them before it calls either one. */
static Display* dpy;
static Atom aware, enter, position, status, drop, finished, selection, uri_list, action_copy;

static Window find_target(Window w) {
  Atom type;
  int format;
  unsigned long n, after;
  unsigned char* data = NULL;
  /* A window without the property also gives Success, so only non-null data marks a match. The
     window is tested before its children, so an outer match wins over a nested one. */
  if (XGetWindowProperty(dpy, w, aware, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data) ==
          Success &&
      data) {
    XFree(data);
    return w;
  }
  Window root, parent, *kids = NULL;
  unsigned int count = 0;
  Window found = None;
  if (XQueryTree(dpy, w, &root, &parent, &kids, &count)) {
    for (unsigned int i = 0; i < count && found == None; ++i) found = find_target(kids[i]);
    if (kids) XFree(kids);
  }
  return found;
}

static void send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = dpy;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &e);
  XFlush(dpy);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: xdnd_drop FILE X Y\n");
    return 2;
  }
  dpy = XOpenDisplay(NULL);
  if (!dpy) return 3;
  aware = XInternAtom(dpy, "XdndAware", False);
  enter = XInternAtom(dpy, "XdndEnter", False);
  position = XInternAtom(dpy, "XdndPosition", False);
  status = XInternAtom(dpy, "XdndStatus", False);
  drop = XInternAtom(dpy, "XdndDrop", False);
  finished = XInternAtom(dpy, "XdndFinished", False);
  selection = XInternAtom(dpy, "XdndSelection", False);
  uri_list = XInternAtom(dpy, "text/uri-list", False);
  action_copy = XInternAtom(dpy, "XdndActionCopy", False);
  const Window root = DefaultRootWindow(dpy);
  const Window target = find_target(root);
  if (target == None) {
    fprintf(stderr, "xdnd_drop: no window takes drops\n");
    return 4;
  }
  /* Never mapped: it serves as the address for the target's replies and as the selection's owner. */
  const Window source = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, selection, source, CurrentTime);
  char uri[4096];
  snprintf(uri, sizeof uri, "file://%s\r\n", argv[1]);
  const long x = atol(argv[2]), y = atol(argv[3]);

  /* The top byte carries the protocol version; the low bit left clear says the types offered fit
     in this message. */
  send(target, enter, (long)source, 5L << 24, (long)uri_list, None, None);
  /* Root coordinates share one long: 100, 50 becomes 6553650. */
  send(target, position, (long)source, 0, (x << 16) | y, CurrentTime, (long)action_copy);
  const time_t give_up = time(NULL) + 10;
  int dropped = 0;
  while (time(NULL) < give_up) {
    /* XNextEvent blocks on an empty queue, which would keep the deadline from being checked. */
    if (!XPending(dpy)) {
      struct timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, NULL);
      continue;
    }
    XEvent e;
    XNextEvent(dpy, &e);
    /* The target may send several status messages; the flag keeps the drop to one. */
    if (e.type == ClientMessage && e.xclient.message_type == status && !dropped) {
      send(target, drop, (long)source, 0, CurrentTime, 0, 0);
      dropped = 1;
    } else if (e.type == SelectionRequest) {
      XSelectionRequestEvent* r = &e.xselectionrequest;
      /* The data must be in the property before the notify goes out, since the requestor reads it
         on that event. */
      XChangeProperty(dpy, r->requestor, r->property, uri_list, 8, PropModeReplace, (unsigned char*)uri,
                      (int)strlen(uri));
      XEvent reply;
      memset(&reply, 0, sizeof reply);
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r->requestor;
      reply.xselection.selection = r->selection;
      reply.xselection.target = r->target;
      reply.xselection.property = r->property;
      reply.xselection.time = r->time;
      XSendEvent(dpy, r->requestor, False, NoEventMask, &reply);
      XFlush(dpy);
    } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
      XCloseDisplay(dpy);
      return 0;
    }
  }
  fprintf(stderr, "xdnd_drop: the window did not finish the drop\n");
  return 5;
}
