{ The Talvex library's exports, declared as the C header declares them: every
  unsigned char* is a PByte (one byte or a buffer), every int* a PInteger,
  every unsigned short* a PWord, every text a PAnsiChar. A call reads like the
  C one: GetControllerInfo(@Addr, @Info1, @Info2, @Info3, @Flags, Handle). }
unit Talvex;

{$IFDEF FPC}
{$MODE DELPHI}
{$ENDIF}

interface

const
{$IFDEF MSWINDOWS}
  TalvexLibrary = 'Talvex.dll';
{$ELSE}
  TalvexLibrary = 'libTalvex.so.1';
{$ENDIF}

  { Result codes; 1 to 15 are the controller's own status codes. }
  RESULT_OK = 0;
  ERR_COMM = 48;
  ERR_CRC = 49;
  ERR_INVALID_HANDLE = 55;
  ERR_NO_DATA = 238;
  ERR_INVALID_ARGUMENT = 255;

  { Buffer sizes that callers must provide. }
  TALVEX_CLOCK_DATA_SIZE = 250;
  TALVEX_CHANNEL_DATA_SIZE = 250;
  TALVEX_EAS_DATA_SIZE = 250;
  TALVEX_TAG_DATA_SIZE = 243;
  TALVEX_TAG_HEAD_SIZE = 6;
  TALVEX_BIT_DATA_SIZE = 242;
  TALVEX_ALARM_RULE_SIZE = 62;
  TALVEX_ACTIVE_DATA_SERIAL_SIZE = 1000;
  TALVEX_ACTIVE_DATA_NET_SIZE = 5000;
  TALVEX_MAX_DOC_LEN = 181;

  TALVEX_VERSION_MAJOR = 1;
  TALVEX_VERSION_MINOR = 0;
  TALVEX_VERSION_PATCH = 0;
  TALVEX_VERSION_NUMBER = TALVEX_VERSION_MAJOR * 10000 + TALVEX_VERSION_MINOR * 100 + TALVEX_VERSION_PATCH;

  TALVEX_TRACE_SENT = 1;
  TALVEX_TRACE_RECEIVED = 2;
  TALVEX_TRACE_NOTE = 3;

type
  { One statistics record: a 16-bit and an 8-bit counter, 4 bytes with C's padding. }
  TStatRecord = record
    Value16: Word;
    Value8: Byte;
  end;
  PStatRecord = ^TStatRecord;

  { Called on the thread of the call that moves the bytes; Bytes is valid only during the call. }
  TTalvexTraceFunction = procedure(Context: Pointer; PortHandle, Event: Integer; Bytes: PByte;
    Length: Integer); cdecl;

{ Open and close }
function OpenComPort(Port: Integer; ControllerAddr: PByte; PortHandle: PInteger): Integer; cdecl; external TalvexLibrary;
function AutoOpenComPort(Port: PInteger; ControllerAddr: PByte; Reserved: Integer; PortHandle: PInteger): Integer; cdecl; external TalvexLibrary;
function CloseSpecComPort(PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function CloseComPort: Integer; cdecl; external TalvexLibrary;
function OpenNetPort(Port: Integer; IPAddr: PAnsiChar; ControllerAddr: PByte; PortHandle: PInteger): Integer; cdecl; external TalvexLibrary;
function CloseNetPort(PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function OpenComPortByName(Device: PAnsiChar; ControllerAddr: PByte; PortHandle: PInteger): Integer; cdecl; external TalvexLibrary;

{ Administration }
function GetControllerInfo(ControllerAddr, InfoByte1, InfoByte2, InfoByte3, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetControllerAddr(ControllerAddr: PByte; AddrParam1, AddrParam2: Integer; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function ModeSwitch(ControllerAddr, Mode, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function IRDirectionSetting(ControllerAddr, IRDirection, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetControllerReaderConnectionStatus(ControllerAddr, ReaderConnection, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetClock(ControllerAddr, ClockBytes, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetClock(ControllerAddr, ClockBuffer, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function ClearControllerBuffer(ControllerAddr, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function ConfigureController(ControllerAddr: PByte; Config1, Config2, Config3, Config4, Config5, Config6, Config7: Integer; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetControllerConfig(ControllerAddr, Config1, Config2, Config3, Config4, Config5, Config6, Config7, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;

{ Records and events }
function GetChannelMessage(ControllerAddr, ChannelData, ChannelDataLen, StatusCode, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetTagMessage(ControllerAddr, TagHead, TagDataFlag, TagData, TagDataLen, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function Acknowledge(ControllerAddr: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetEASMessage(ControllerAddr, EASData, EASDataLen, StatusCode, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function StatisticalMsg(ControllerAddr: PByte; Stat1, Stat2, Stat3: PStatRecord; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function ClearStatisticalMsg(ControllerAddr, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetActiveData(ActiveData: PByte; ActiveDataLen: PInteger; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;

{ Reader, alarm and output settings }
function SetReadParameter(ControllerAddr: PByte; ReadParam1, ReadParam2, ReadParam3, ReadParam4, ReadParam5: Integer; ReadParamPair: PByte; BitLen: Integer; BitData, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetReadParameter(ControllerAddr, ReadParam1, ReadParam2, ReadParam3, ReadParam4, ReadParam5, ReadParamPair, BitLen, BitData, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetWorkParameter(ControllerAddr: PByte; WorkParam1, WorkParam2, WorkParam3, WorkParam4: Integer; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetWorkParameter(ControllerAddr, WorkParam1, WorkParam2, WorkParam3, WorkParam4, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetEASWorkStyle(ControllerAddr, EASWorkStyle, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetEASWorkStyle(ControllerAddr, EASWorkStyle, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetEASAlarmRules(ControllerAddr: PByte; AlarmRuleParam: Integer; AlarmRule1, AlarmRule2, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function GetEASAlarmRules(ControllerAddr, AlarmRuleParam, AlarmRule1, AlarmRule2, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetDocAndNum(ControllerAddr: PByte; DocNum: PWord; DocLen: Integer; DocData, StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetReadedNum(ControllerAddr: PByte; ReadedNum: PWord; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetVoiceNotify(ControllerAddr: PByte; VoiceNotify: Integer; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetRelay(ControllerAddr: PByte; RelayValue: Integer; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function BuzzerAndLEDControl(ControllerAddr: PByte; BuzzerLED1, BuzzerLED2, BuzzerLED3, BuzzerLED4, BuzzerLED5, BuzzerLED6: Integer; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function SetInventoryStatus(ControllerAddr: PByte; InventoryStatus: Integer; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;
function EnableInventoty(ControllerAddr: PByte; InventoryEnable: Integer; StatusFlags: PByte; PortHandle: Integer): Integer; cdecl; external TalvexLibrary;

{ Boilerplate: fnTalvex returns 42. On Windows the DLL exports it under its
  C++ name only, so it is declared for the other systems. }
{$IFNDEF MSWINDOWS}
function fnTalvex: Integer; cdecl; external TalvexLibrary;
{$ENDIF}

{ Extensions }
function GetLibraryVersion: Integer; cdecl; external TalvexLibrary;
function GetLastErrorDetail(Text: PAnsiChar; TextSize: Integer): Integer; cdecl; external TalvexLibrary;
function SetTraceFunction(Func: TTalvexTraceFunction; Context: Pointer): Integer; cdecl; external TalvexLibrary;
{ OpenNetPort, but replacing only a link to the same address and the same port. }
function OpenNetEndpoint(Port: Integer; Address: PAnsiChar; ControllerAddr: PByte; PortHandle: PInteger): Integer; cdecl; external TalvexLibrary;
{ A static text, never to be freed: "NAME: meaning". }
function GetResultText(Result: Integer): PAnsiChar; cdecl; external TalvexLibrary;

implementation

end.
