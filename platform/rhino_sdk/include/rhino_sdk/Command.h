/*
 * Declares the context a command runs in and the abstract base class every command derives from. A
 * derived command supplies its UUID, English name and RunCommand, and RunCommand receives a
 * context carrying the run style and the target document's runtime serial number. Commands cannot
 * be copied or assigned.
 */
#pragma once
// Commands and their run context.

#include "rhino_sdk/PlugIn.h"

class CRhinoDoc;

class CRhinoCommandContext {
 public:
  enum COMMAND_STYLE { interactive = 0, script = 1 };
  // Defaults to interactive, so IsInteractive is true unless this is set to script.
  COMMAND_STYLE m_style = interactive;
  unsigned int m_rhino_doc_sn = 0;
  bool IsInteractive() const { return m_style == interactive; }
  CRhinoDoc* Document() const;
  unsigned int DocumentRuntimeSerialNumber() const { return m_rhino_doc_sn; }
};

// A command. The constructor enters it in the host's registry under the
// plug-in of the module being loaded (or the one given).
class CRhinoCommand {
 public:
  // Values RunCommand may return; exit_rhino sits far above the consecutive codes 0 to 4.
  enum result { success = 0, cancel = 1, nothing = 2, failure = 3, unknown_command = 4, exit_rhino = 0x0FFFFFFF };
  explicit CRhinoCommand(bool transparent = false, bool do_not_repeat = false, const CRhinoPlugIn* plug_in = nullptr,
                         bool test_command = false);
  virtual ~CRhinoCommand();
  CRhinoCommand(const CRhinoCommand&) = delete;
  CRhinoCommand& operator=(const CRhinoCommand&) = delete;

  virtual UUID CommandUUID() = 0;
  virtual const wchar_t* EnglishCommandName() = 0;
  virtual const wchar_t* LocalCommandName() const;
  virtual result RunCommand(const CRhinoCommandContext& context) = 0;

  const CRhinoPlugIn* PlugIn() const { return plug_in_; }
  bool IsTransparent() const { return transparent_; }
  bool IsTestCommand() const { return test_command_; }
  bool DoNotRepeat() const { return do_not_repeat_; }

 private:
  const CRhinoPlugIn* plug_in_;
  bool transparent_;
  bool do_not_repeat_;
  bool test_command_;
};
