/*
 * Names the AVM1 action codes as a byte-valued enum and maps a raw code byte back to its name. The
 * enumerators are grouped by the SWF version that introduced them, so values within a group are
 * not in numeric order. ActionName is the only lookup. It casts any byte to ActionCode and returns
 * an empty view for a byte that names no enumerator. The record decoder and the disassembler rely
 * on that empty view to tell unknown codes from known ones.
 */
#pragma once
// The action codes of SWF versions 1 to 7 (AVM1). Codes from 0x80 up carry a 16-bit payload
// length after the code byte; codes below 0x80 are a single byte.

#include <cstdint>
#include <string_view>

namespace quillo::swfformat {

// The fixed uint8_t underlying type makes every byte value a valid ActionCode, so ActionName may
// cast an arbitrary byte without undefined behaviour.
enum class ActionCode : std::uint8_t {
    // SWF 1 and 3
    End = 0x00,
    NextFrame = 0x04,
    PreviousFrame = 0x05,
    Play = 0x06,
    Stop = 0x07,
    ToggleQuality = 0x08,
    StopSounds = 0x09,
    // GotoFrame and the codes after it in this group are at or above 0x80. Although they come from
    // the earliest versions, they therefore carry a length and a payload.
    GotoFrame = 0x81,
    GetURL = 0x83,
    WaitForFrame = 0x8A,
    SetTarget = 0x8B,
    GoToLabel = 0x8C,

    // SWF 4
    Add = 0x0A,
    Subtract = 0x0B,
    Multiply = 0x0C,
    Divide = 0x0D,
    Equals = 0x0E,
    Less = 0x0F,
    And = 0x10,
    Or = 0x11,
    Not = 0x12,
    StringEquals = 0x13,
    StringLength = 0x14,
    StringExtract = 0x15,
    Pop = 0x17,
    ToInteger = 0x18,
    GetVariable = 0x1C,
    SetVariable = 0x1D,
    SetTarget2 = 0x20,
    StringAdd = 0x21,
    GetProperty = 0x22,
    SetProperty = 0x23,
    CloneSprite = 0x24,
    RemoveSprite = 0x25,
    Trace = 0x26,
    StartDrag = 0x27,
    EndDrag = 0x28,
    StringLess = 0x29,
    RandomNumber = 0x30,
    MBStringLength = 0x31,
    CharToAscii = 0x32,
    AsciiToChar = 0x33,
    GetTime = 0x34,
    MBStringExtract = 0x35,
    MBCharToAscii = 0x36,
    MBAsciiToChar = 0x37,
    // WaitForFrame2, Push, Jump, GetURL2, Call, If and GotoFrame2 are the SWF 4 codes that carry a
    // payload.
    WaitForFrame2 = 0x8D,
    Push = 0x96,
    // Jump and If share one branch operand layout, a signed 16-bit offset.
    Jump = 0x99,
    GetURL2 = 0x9A,
    // Call is above 0x80 and so has a length field, but it has no operands; the decoder ignores
    // its payload.
    Call = 0x9E,
    // If (0x9D) is listed after Call (0x9E). The listing order here is not numeric.
    If = 0x9D,
    GotoFrame2 = 0x9F,

    // SWF 5
    Delete = 0x3A,
    Delete2 = 0x3B,
    DefineLocal = 0x3C,
    CallFunction = 0x3D,
    Return = 0x3E,
    Modulo = 0x3F,
    NewObject = 0x40,
    DefineLocal2 = 0x41,
    InitArray = 0x42,
    InitObject = 0x43,
    TypeOf = 0x44,
    TargetPath = 0x45,
    Enumerate = 0x46,
    Add2 = 0x47,
    Less2 = 0x48,
    Equals2 = 0x49,
    ToNumber = 0x4A,
    ToString = 0x4B,
    PushDuplicate = 0x4C,
    StackSwap = 0x4D,
    GetMember = 0x4E,
    SetMember = 0x4F,
    Increment = 0x50,
    Decrement = 0x51,
    CallMethod = 0x52,
    NewMethod = 0x53,
    BitAnd = 0x60,
    BitOr = 0x61,
    BitXor = 0x62,
    BitLShift = 0x63,
    BitRShift = 0x64,
    BitURShift = 0x65,
    // StoreRegister, ConstantPool, With and DefineFunction are the SWF 5 codes that carry a
    // payload. With and DefineFunction also give the size of the code block that follows them.
    StoreRegister = 0x87,
    ConstantPool = 0x88,
    With = 0x94,
    DefineFunction = 0x9B,

    // SWF 6
    InstanceOf = 0x54,
    Enumerate2 = 0x55,
    StrictEquals = 0x66,
    Greater = 0x67,
    StringGreater = 0x68,

    // SWF 7
    Extends = 0x69,
    // Throw, CastOp and ImplementsOp fill the gap 0x2A to 0x2C in the single-byte range.
    Throw = 0x2A,
    CastOp = 0x2B,
    ImplementsOp = 0x2C,
    // DefineFunction2 and Try carry payloads, and both open a block of code that follows the
    // record.
    DefineFunction2 = 0x8E,
    Try = 0x8F,
};

// The action's name as the SWF format documents it ("GotoFrame", "Push", ...), or an empty view for
// a code that no SWF version up to 7 defines. One line per code: a table in the form of a switch.
constexpr std::string_view ActionName(std::uint8_t code)
{
    // There is exactly one case per enumerator and no default label. Compilers that warn on
    // unhandled enumerators will therefore flag a new code added without a name. For example,
    // ActionName(0x96) returns "Push".
    switch (static_cast<ActionCode>(code)) {
    case ActionCode::End: return "End";
    case ActionCode::NextFrame: return "NextFrame";
    case ActionCode::PreviousFrame: return "PreviousFrame";
    case ActionCode::Play: return "Play";
    case ActionCode::Stop: return "Stop";
    case ActionCode::ToggleQuality: return "ToggleQuality";
    case ActionCode::StopSounds: return "StopSounds";
    case ActionCode::GotoFrame: return "GotoFrame";
    case ActionCode::GetURL: return "GetURL";
    case ActionCode::WaitForFrame: return "WaitForFrame";
    case ActionCode::SetTarget: return "SetTarget";
    case ActionCode::GoToLabel: return "GoToLabel";
    case ActionCode::Add: return "Add";
    case ActionCode::Subtract: return "Subtract";
    case ActionCode::Multiply: return "Multiply";
    case ActionCode::Divide: return "Divide";
    case ActionCode::Equals: return "Equals";
    case ActionCode::Less: return "Less";
    case ActionCode::And: return "And";
    case ActionCode::Or: return "Or";
    case ActionCode::Not: return "Not";
    case ActionCode::StringEquals: return "StringEquals";
    case ActionCode::StringLength: return "StringLength";
    case ActionCode::StringExtract: return "StringExtract";
    case ActionCode::Pop: return "Pop";
    case ActionCode::ToInteger: return "ToInteger";
    case ActionCode::GetVariable: return "GetVariable";
    case ActionCode::SetVariable: return "SetVariable";
    case ActionCode::SetTarget2: return "SetTarget2";
    case ActionCode::StringAdd: return "StringAdd";
    case ActionCode::GetProperty: return "GetProperty";
    case ActionCode::SetProperty: return "SetProperty";
    case ActionCode::CloneSprite: return "CloneSprite";
    case ActionCode::RemoveSprite: return "RemoveSprite";
    case ActionCode::Trace: return "Trace";
    case ActionCode::StartDrag: return "StartDrag";
    case ActionCode::EndDrag: return "EndDrag";
    case ActionCode::StringLess: return "StringLess";
    case ActionCode::RandomNumber: return "RandomNumber";
    case ActionCode::MBStringLength: return "MBStringLength";
    case ActionCode::CharToAscii: return "CharToAscii";
    case ActionCode::AsciiToChar: return "AsciiToChar";
    case ActionCode::GetTime: return "GetTime";
    case ActionCode::MBStringExtract: return "MBStringExtract";
    case ActionCode::MBCharToAscii: return "MBCharToAscii";
    case ActionCode::MBAsciiToChar: return "MBAsciiToChar";
    case ActionCode::WaitForFrame2: return "WaitForFrame2";
    case ActionCode::Push: return "Push";
    case ActionCode::Jump: return "Jump";
    case ActionCode::GetURL2: return "GetURL2";
    case ActionCode::Call: return "Call";
    case ActionCode::If: return "If";
    case ActionCode::GotoFrame2: return "GotoFrame2";
    case ActionCode::Delete: return "Delete";
    case ActionCode::Delete2: return "Delete2";
    case ActionCode::DefineLocal: return "DefineLocal";
    case ActionCode::CallFunction: return "CallFunction";
    case ActionCode::Return: return "Return";
    case ActionCode::Modulo: return "Modulo";
    case ActionCode::NewObject: return "NewObject";
    case ActionCode::DefineLocal2: return "DefineLocal2";
    case ActionCode::InitArray: return "InitArray";
    case ActionCode::InitObject: return "InitObject";
    case ActionCode::TypeOf: return "TypeOf";
    case ActionCode::TargetPath: return "TargetPath";
    case ActionCode::Enumerate: return "Enumerate";
    case ActionCode::Add2: return "Add2";
    case ActionCode::Less2: return "Less2";
    case ActionCode::Equals2: return "Equals2";
    case ActionCode::ToNumber: return "ToNumber";
    case ActionCode::ToString: return "ToString";
    case ActionCode::PushDuplicate: return "PushDuplicate";
    case ActionCode::StackSwap: return "StackSwap";
    case ActionCode::GetMember: return "GetMember";
    case ActionCode::SetMember: return "SetMember";
    case ActionCode::Increment: return "Increment";
    case ActionCode::Decrement: return "Decrement";
    case ActionCode::CallMethod: return "CallMethod";
    case ActionCode::NewMethod: return "NewMethod";
    case ActionCode::BitAnd: return "BitAnd";
    case ActionCode::BitOr: return "BitOr";
    case ActionCode::BitXor: return "BitXor";
    case ActionCode::BitLShift: return "BitLShift";
    case ActionCode::BitRShift: return "BitRShift";
    case ActionCode::BitURShift: return "BitURShift";
    case ActionCode::StoreRegister: return "StoreRegister";
    case ActionCode::ConstantPool: return "ConstantPool";
    case ActionCode::With: return "With";
    case ActionCode::DefineFunction: return "DefineFunction";
    case ActionCode::InstanceOf: return "InstanceOf";
    case ActionCode::Enumerate2: return "Enumerate2";
    case ActionCode::StrictEquals: return "StrictEquals";
    case ActionCode::Greater: return "Greater";
    case ActionCode::StringGreater: return "StringGreater";
    case ActionCode::Extends: return "Extends";
    case ActionCode::Throw: return "Throw";
    case ActionCode::CastOp: return "CastOp";
    case ActionCode::ImplementsOp: return "ImplementsOp";
    case ActionCode::DefineFunction2: return "DefineFunction2";
    case ActionCode::Try: return "Try";
    }
    // Reached by bytes that name no enumerator. For example, 0x01 and 0x16 both give an empty
    // view.
    return {};
}

} // namespace quillo::swfformat
