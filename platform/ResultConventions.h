#pragma once
// How results are reported, in one place. Nothing to include: read it.
//
// The view's older operations and the platform calls return integer codes. They do
// not share one rule; each keeps its own, and no caller may read a non-zero result as
// success without looking here:
//
//   0 success, -1 failure   MidiPort::OpenMidiOut (and CKanoraView's), CKanoraView::OnCreate
//   0 success, 1 failure    CKanoraView::WriteSongFile, SplitSongFile, WriteSetting,
//                           WriteSettings
//   1 all read, 0 not       CKanoraView::LoadSettings
//   0 success, else a code  MMRESULT of MidiOutApi (MMSYSERR_NOERROR, MMSYSERR_*,
//                           MIDIERR_*); LONG of RegistryApi (ERROR_SUCCESS); the errno
//                           of fileio::ReplaceFile
//   1 on, 0 off (int)       TransportState flags: midiOpen, playing, recording, metronome
//   IDOK, IDCANCEL, ...     answers of the message boxes (Prompts.h) and of DoModal
//   false ends the program  CKanoraApp::InitInstance
//
// Failures are reported, never thrown: the operation that meets one shows its message
// box (Prompts.h) and returns its result; the program goes on.
//
// Newer code returns bool for done or not
// and std::optional for a value that may be missing. The reason a user reads travels
// beside the result, not in it: a backend never opens a box, it answers a query such
// as MidiOutApi::lastProblemDetails() or BuiltinSynth::problem(), and the caller shows
// that as the details of its box.
