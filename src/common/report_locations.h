// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace pw::common {

// The location strings of the error reports, one per trapping procedure: a
// report says "in <procedure> at line <statement>" (see StatementTrap). They
// are kept here together so that each procedure has one and no two share one.

// The window's buttons and commands.
inline constexpr const char* kAddFilesLocation = "in Quillnest2021/08/31.Form1.PushButton1_Click ";
inline constexpr const char* kExtractionRunLocation = "in Quillnest2021/08/31.Form1.PushButton2_Click ";
inline constexpr const char* kClearListLocation = "in Quillnest2021/08/31.Form1.PushButton3_Click ";
inline constexpr const char* kAddFolderLocation = "in Quillnest2021/08/31.Form1.PushButton4_Click ";
inline constexpr const char* kLoadSamplesLocation = "in Quillnest2021/08/31.Form1.PushButton5_Click ";
inline constexpr const char* kBrowseOutputFolderLocation = "in Quillnest2021/08/31.Form1.PushButton6_Click ";
inline constexpr const char* kDropLocation = "in Quillnest2021/08/31.Form1.ListView1_OLEDragDrop ";
inline constexpr const char* kWindowLoadLocation = "in Quillnest2021/08/31.Form1.Form_Load ";

// The window's handlers without a trap of their own.
inline constexpr const char* kOutputFolderEditedLocation = "in Quillnest2021/08/31.Form1.Text1_Change ";
inline constexpr const char* kRowDoubleClickLocation = "in Quillnest2021/08/31.Form1.ListView1_DblClick ";
inline constexpr const char* kListKeyDownLocation = "in Quillnest2021/08/31.Form1.ListView1_KeyDown ";
inline constexpr const char* kRowClickLocation = "in Quillnest2021/08/31.Form1.ListView1_ItemClick ";
inline constexpr const char* kListMouseMoveLocation = "in Quillnest2021/08/31.Form1.ListView1_MouseMove ";
inline constexpr const char* kListMouseUpLocation = "in Quillnest2021/08/31.Form1.ListView1_MouseUp ";

// The command line: adding the arguments to the list.
inline constexpr const char* kAddArgumentsLocation = "in Quillnest2021/08/31.Main.AddArguments ";

// The core's procedures.
inline constexpr const char* kWalkLocation = "in Fennimore2021/08/31.AddFolder.GetSubDirectories2016 ";
inline constexpr const char* kExtractAttachmentLocation = "in Quillnest2021/08/31.modEML.ExtractAttachmentFromEML ";
inline constexpr const char* kParseTextAttachLocation = "in Quillnest2021/08/31.modEML.ParseTextAttach ";
inline constexpr const char* kMailFileLocation = "in Quillnest2021/08/31.modMailbox.ExtractMailFile ";
inline constexpr const char* kBase64DecodeLocation = "in Quillnest2021/08/31.modBase64.Base64Decode ";

} // namespace pw::common
