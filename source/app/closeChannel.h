// The close's channel: one ordered, private connection between run.sh's supervisor and the Morvane it
// started, on the loopback address. The supervisor sends the user's events (a Ctrl+C or TERM, a close, a
// typed answer) one a line; Morvane takes them one at a time in its own message loop and reports every
// change of its close's state (appClose.h) as a JSON object a line. Everything here runs on the main
// thread: the sockets are non-blocking and tell their news as posted messages to a message-only window
// (WSAAsyncSelect), so that modal loops (message boxes, file windows, dialogs) take them too.
//
// Opening (closeChannelOpen, as early in the start as can be): with both MORVANE_CHANNEL (the Windows
// path of the port file) and MORVANE_CHANNEL_KEY (the run's key, 32 hex digits) set, Morvane listens on
// 127.0.0.1 at a port the system picks and writes "port PORT pid PID" into the port file, atomically
// (a file beside it, then moved over it); "error WORDS" when it could not listen. The key leaves its
// environment either way. Without both variables there is no channel and nothing here does anything.
//
// Connections: the first line of one must be "hello KEY" with the run's key: it is answered "welcome"
// and becomes the channel, when no other holds it (one whose end has not come: a later run adopts a
// Morvane whose supervisor has gone; the events its supervisor sent that were not taken go with it). A
// wrong key, another first line, no hello within 5 s, a line longer than 1024 bytes, or a second
// connection while the channel is held: one "refused" report on that connection, which is then closed,
// and one on the channel naming the peer and why. The supervisor's end closing leaves Morvane running as
// it is.
//
// Events on the channel: "SEQ signal I|T", "SEQ close", "SEQ answer ID L" (L: y, n, c or o), SEQ counting
// 1, 2, ... on each connection after its hello. A line whose SEQ is not the next is refused and dropped;
// one with the next SEQ that is no event is taken in its turn as a refusal. Reports carry "n" (their
// number on the connection), "took" (the SEQ of the last event taken) and "ev" (their kind), then:
//   welcome    pid, phase, signals, up, dialogs (shown now, the one taking input first)   after a hello
//   moment     moment (its number)                   each moment of the start passed
//   up, started                                      window 1 shows the first time; the start is done
//   shown      dialog {id, box, question, words, choices, close} (closeDialogs.h);  gone  id
//   signal     as ("first", "second", "third", "none"), starting, up, lost, saved, dialog (a first's: the
//              one taking input, or null)            how a signal or close event was taken (appClose.h)
//   cancelled  cancels;  leaving  lost               the quit query refused; left, its settings saved
//   closed                                           its window has gone after it left (closeChannelLast)
//   answer     id, pressed, choices                  an answer event ("" when the dialog takes no input)
//   refused    why                                   a line or a connection refused
//
// The order: one event is taken at a time, from a timer (which comes after posted messages and the
// user's input), so the one before has had its effect (its press processed, its close begun); and only
// while no click or key of the user's waits in the queue: what the user did before an event reached
// Morvane is taken first. During the start, which runs no message loop between its moments, the start
// hands the channel a pass at each moment (closeChannelPass).
//
// Test seams (testSeam.h): MORVANE_TEST_CLOSE_TRACE=FILE (a Windows path) notes each event as it is
// taken ("taken SEQ VERB ARGS") or put off by the user's input ("deferred SEQ"); MORVANE_TEST_CHANNEL_PORT=N
// listens at port N in place of one the system picks (a test that holds N sees a channel that cannot
// listen).
#pragma once

#include <string>
#include <vector>

enum CloseVerb : int {
  closeVerbSignal,   // a Ctrl+C (I) or TERM (T) of run.sh's user
  closeVerbClose,    // close as the close box does (run.sh's terminal closed, run.sh killed, adopted)
  closeVerbAnswer,   // a typed answer: the dialog `id`, the letter `how`
  closeVerbRefused,  // a line with the next SEQ that is no event: refused in its turn
};

struct CloseEvent {
  unsigned seq;
  CloseVerb verb;
  char how;       // signal: 'I' or 'T'; answer: 'y', 'n', 'c' or 'o'
  unsigned id;    // answer: the dialog's id
  char text[96];  // the line as it came (cut), for the trace and a refusal
};

// Reads one event line ("SEQ VERB ARGS", no line end): false when it is none (then only `seq` and `text`
// are set, seq 0 when the line has no number).
bool closeEventParse(const std::string& line, CloseEvent* event);

// Opens the channel when the run gave its variables (above): true when it listens and said so in the
// port file. Call once, on the main thread, before anything of the start may show a message box.
bool closeChannelOpen();
// Whether a channel was opened (whether or not a supervisor is connected to it now).
bool closeChannelIsOpen();
// The start's pass at one of its moments: the sockets looked at (connections, hellos, events) and the
// events that wait taken, in order, unless the user's input waits.
void closeChannelPass();
// The close has run to its end (the main window goes after the quit query left): what has come is taken
// now, in order (nothing else can come first any more), then "closed" is reported, and no event is taken
// from here on: the message loop that served the channel ends.
void closeChannelLast();
// At the program's end: what came is read and taken (in the phase the close has then, unless the close
// ran to its end), the reports are sent, and every connection is closed.
void closeChannelEnd();

// A report to the supervisor: `ev` and its members (JSON members without braces, "" for none), after
// "n" and "took". Nothing without a connected channel (nor a capture).
void closeChannelReport(const char* ev, const std::string& members);
// For tests: every report goes into `lines` too, as the line the channel would send (null: no more).
void closeChannelCapture(std::vector<std::string>* lines);

// `text` as a JSON string (quoted, escaped), appended to `out`. `text` is UTF-8.
void closeJsonString(std::string& out, const std::string& text);
