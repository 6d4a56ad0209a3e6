// SPDX-License-Identifier: MIT
// The SCPI error numbers this instrument reports, each with its text, stated
// once.  The queue entries read back as <number>,"<text>".
#pragma once

// One macro list is expanded twice, into the enumerators of ScpiError and into the cases of
// scpiErrorText, so a number and its text cannot drift apart. An entry added here reaches both
// without another edit. Names and numbers must each be unique: a repeated name breaks the enum, a
// repeated number gives the switch a duplicate case, and either stops the build.
#define ZEMRO_SIM_SCPI_ERRORS(X) \
    X(kNoError, 0, "No error") \
    X(kCommandError, -100, "Command error") \
    X(kInvalidCharacter, -101, "Invalid character") \
    X(kSyntaxError, -102, "Syntax error") \
    X(kInvalidSeparator, -103, "Invalid separator") \
    X(kDataTypeError, -104, "Data type error") \
    X(kParameterNotAllowed, -108, "Parameter not allowed") \
    X(kMissingParameter, -109, "Missing parameter") \
    X(kHeaderSeparatorError, -111, "Header separator error") \
    X(kProgramMnemonicTooLong, -112, "Program mnemonic too long") \
    X(kUndefinedHeader, -113, "Undefined header") \
    X(kHeaderSuffixOutOfRange, -114, "Header suffix out of range") \
    X(kNumericDataError, -120, "Numeric data error") \
    X(kInvalidSuffix, -131, "Invalid suffix") \
    X(kSuffixNotAllowed, -138, "Suffix not allowed") \
    X(kInvalidCharacterData, -141, "Invalid character data") \
    X(kStringDataError, -150, "String data error") \
    X(kExecutionError, -200, "Execution error") \
    X(kSettingsConflict, -221, "Settings conflict") \
    X(kDataOutOfRange, -222, "Data out of range") \
    X(kTooMuchData, -223, "Too much data") \
    X(kIllegalParameterValue, -224, "Illegal parameter value") \
    X(kDirectoryFull, -255, "Directory full") \
    X(kFileNameNotFound, -256, "File name not found") \
    X(kFileNameError, -257, "File name error") \
    X(kQueueOverflow, -350, "Queue overflow") \
    X(kQueryInterrupted, -410, "Query INTERRUPTED") \
    X(kQueryUnterminated, -420, "Query UNTERMINATED")

namespace zemro::sim {

// Unscoped, so an enumerator converts to the int that scpiErrorText takes without a cast.
enum ScpiError : int {
#define ZEMRO_SIM_ERROR_ENUM(name, code, text) name = code,
    // The entry for -102 becomes kSyntaxError = -102; its text is dropped here.
    ZEMRO_SIM_SCPI_ERRORS(ZEMRO_SIM_ERROR_ENUM)
#undef ZEMRO_SIM_ERROR_ENUM
};

// The standard text of an error number; "" for numbers not in the list.
inline const char *scpiErrorText(int code)
{
    switch (code) {
#define ZEMRO_SIM_ERROR_TEXT(name, code, text) \
    case code: \
        return text;
        // Here the name is dropped instead: -102 becomes a case that returns "Syntax error".
        ZEMRO_SIM_SCPI_ERRORS(ZEMRO_SIM_ERROR_TEXT)
#undef ZEMRO_SIM_ERROR_TEXT
    }
    return "";
}

}  // namespace zemro::sim
