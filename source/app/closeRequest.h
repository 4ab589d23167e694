// The close requests of MorvaneClose.exe (run.sh's Ctrl+C): a window message registered under
// closeRequestName, sent to Morvane's main window with the request as its wParam and, as its lParam, the
// tick count (GetTickCount's) until which the sender waits for the answer: a request taken later is
// answered 0 and does nothing. Above closeRequestSaidShift the wParam holds how many of Morvane's
// Cancels the requester's user was told of (the count every answer carries; 0 from a requester that was
// told none). Morvane answers each with closeAnswerKnown, how far a close has come, whether Morvane
// still starts, whether the user's input waits in its queue, its count of Cancels and, for
// closeRequestUnasked and closeRequestLosses, what a close without asking would leave unsaved (its
// reckoning takes a while: the state alone answers at once).
#pragma once

constexpr char closeRequestName[] = "Morvane close request";
// Once a close leaves, its answer of that moment stays readable until Morvane ends, also after the main
// window is gone: the leaving mark (closeLeavingMark.h). The count of Cancels is in a mark of its own too
// (closeCancelMark.h).

enum CloseRequest : unsigned {
  closeRequestQuery = 0,    // the state alone
  closeRequestAsk = 1,      // close as the close box does, asking about what is unsaved (forgets a Cancel)
  closeRequestUnasked = 2,  // close without asking: what is unsaved is lost, the settings are saved;
                            // refused while a quit question's Cancel is kept that the requester's user
                            // was not told of (the user's answer wins); a Cancel told is forgotten
  closeRequestLosses = 3,   // the state, with what a close without asking would leave unsaved
  closeRequestKindMask = 0xFF
};
constexpr unsigned closeRequestSaidShift = 8;  // (wParam) the Cancels the requester's user was told of

enum CloseAnswer : unsigned {
  closeStateMask = 0x3,
  closeStateIdle = 0,       // no close under way (one asked for while a dialog holds the window waits)
  closeStateAsked = 1,      // a quit query under way (whichever door began it): its questions not answered yet
  closeStateCancelled = 2,  // the last quit query was answered Cancel: Morvane keeps running
  closeStateLeaving = 3,    // the questions answered, the settings saved: Morvane ends
  closeLosesBank = 0x4,     // the bank differs from its file
  closeLosesNewBank = 0x8,  // the bank differs and has no file
  closeLosesEdits = 0x10,   // the playing sound has edits not stored into its preset
  closeStarting = 0x20,     // Morvane is starting: no close begins until its start is done, when the
                            // requester asks again (its dialogs meanwhile, the splash among them, are
                            // none of the close's)
  closeInputWaits = 0x40,   // the user's input waits in Morvane's queue (a click, a key, a posted press), and
                            // may answer its question first: closeRequestUnasked is then not taken (nothing
                            // done, the requester asks again), and a question is not told
  closeAnswerKnown = 0x100  // set in every answer (a window that does not know the message answers 0)
};
constexpr unsigned closeAnswerCancelsShift = 16;  // the count of Cancels, modulo 65536, above these bits
constexpr unsigned closeCancelsMask = 0xFFFF;

// The count of Cancels an answer carries, and the wParam of a request whose user was told `said` of them.
constexpr unsigned closeAnswerCancels(unsigned answer) { return answer >> closeAnswerCancelsShift & closeCancelsMask; }
constexpr unsigned closeRequestTold(unsigned request, unsigned said) {
  return request | (said & closeCancelsMask) << closeRequestSaidShift;
}
