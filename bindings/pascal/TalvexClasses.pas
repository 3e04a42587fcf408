{ An object layer over the Talvex unit: a controller class with one method per
  export, named as in the C# binding, whose methods raise exceptions for
  failures, and the library-wide calls as plain routines. }
unit TalvexClasses;

{$IFDEF FPC}
{$MODE DELPHI}
{$ENDIF}

interface

uses
  Classes, SysUtils, SyncObjs, Talvex;

type
  { A call that did not return RESULT_OK; Detail is the library's sentence, OsError the
    system's error number behind it (0 for none). }
  ETalvexError = class(Exception)
  private
    FCode, FOsError: Integer;
    FDetail: string;
  public
    constructor CreateFor(ACode: Integer; const ADetail: string; AOsError: Integer);
    property Code: Integer read FCode;
    property Detail: string read FDetail;
    property OsError: Integer read FOsError;
  end;
  ECommError = class(ETalvexError);
  ECrcError = class(ETalvexError);
  EInvalidHandleError = class(ETalvexError);
  ENoDataError = class(ETalvexError);
  EInvalidArgumentError = class(ETalvexError);
  EControllerStatusError = class(ETalvexError);

  TControllerInfo = record
    Info1, Info2, Info3: Byte;
  end;
  TClockBytes = array[0..5] of Byte;
  TConfigBytes = array[0..6] of Byte;
  TWorkBytes = array[0..3] of Byte;
  TStyleBytes = array[0..1] of Byte;
  TBuzzerAndLedBytes = array[0..5] of Byte;
  TAlarmRule = array[0..TALVEX_ALARM_RULE_SIZE - 1] of Byte;
  TStatistics = record
    Stat1, Stat2, Stat3: TStatRecord;
  end;
  TReadParameters = record
    Parameters: array[0..4] of Byte;
    Pair: array[0..1] of Byte;
    BitLength: Byte;
    Bits: TBytes;
  end;
  TAlarmRules = record
    Parameter: Byte;
    Rule1, Rule2: TAlarmRule;
  end;
  TTagMessage = record
    Head: array[0..TALVEX_TAG_HEAD_SIZE - 1] of Byte;
    Flag: Byte;
    Data: TBytes;
  end;

  { One open link. Calls on one controller take turns; opens and closes run beside calls
    on other controllers. After Close, or once the library closed the link, a call raises
    EInvalidHandleError. }
  TTalvexController = class
  private
    FHandle: Integer;
    FAddress, FFlags, FStatusCode: Byte;
    FSerial: Boolean;
    FHost: AnsiString;
    FPort: Integer;
    FClosedBecause: string;
    FLock: TCriticalSection;
    function Live: Integer;
    procedure Start(Serial: Boolean; const Host: AnsiString; Port: Integer);
    procedure Opened;
    procedure Retire(const Reason: string);
    function MessageData(Channel: Boolean; out Data: TBytes): Boolean;
  public
    { OpenNetEndpoint (one link per address and port), probed with 'G'. }
    constructor OpenNet(const Host: AnsiString; Port: Integer); overload;
    { OpenNetEndpoint when Endpoint is True, else OpenNetPort (one link per address text). }
    constructor OpenNet(const Host: AnsiString; Port: Integer; Endpoint: Boolean); overload;
    { OpenComPortByName, probed with 'G'. }
    constructor OpenSerial(const Device: AnsiString); overload;
    { OpenComPort (COM n is /dev/ttyS(n-1) on Linux), probed with 'G'. }
    constructor OpenSerial(ComPort: Integer); overload;
    { AutoOpenComPort: the first of COM 1 to 10 whose controller answers 'G'. }
    constructor AutoOpen;
    { Closes the link. }
    destructor Destroy; override;
    { CloseSpecComPort or CloseNetPort; a second Close does nothing. }
    procedure Close;
    { 'G': the three information bytes. }
    function Info: TControllerInfo;
    { 'K': the two bytes of an address setting. }
    procedure SetAddress(Param1, Param2: Byte);
    { 'M': returns the mode that the controller reports. }
    function SwitchMode(Mode: Byte): Byte;
    { 'N': returns the infrared direction that the controller reports. }
    function SetIrDirection(Direction: Byte): Byte;
    { 'Z': True when the reader is connected. }
    function ReaderConnected: Boolean;
    { '@' with six zero bytes: the first six data bytes of the reply. }
    function Clock: TClockBytes;
    { '@': sends the six clock bytes. }
    procedure SetClock(const Value: TClockBytes);
    { 'D': the controller empties its message buffer. }
    procedure ClearBuffer;
    { 'F': sends the seven configuration bytes. }
    procedure Configure(const Config: TConfigBytes);
    { 'R': the seven configuration bytes. }
    function Configuration: TConfigBytes;
    { 'C' read as a channel message; False when none waits (the code is in StatusCode). }
    function ChannelMessage(out Data: TBytes): Boolean;
    { 'C' read as a tag message; False when the controller has none waiting. }
    function TagMessage(out Message: TTagMessage): Boolean;
    { 'L': False when none waits (the code is in StatusCode). }
    function EasMessage(out Data: TBytes): Boolean;
    { 'A': drops the message that the latest 'C' or 'L' reported. }
    procedure Acknowledge;
    { 't': the three statistics records. }
    function Statistics: TStatistics;
    { 'u': the controller clears its statistics. }
    procedure ClearStatistics;
    { The raw bytes waiting on the link (GetActiveData). }
    function ActiveData: TBytes;
    { SetReadParameter: five parameter bytes, the byte pair, the bit length and its bit string. }
    procedure SetReadParameters(const Parameters: TReadParameters);
    { GetReadParameter: the read parameters. }
    function ReadParameters: TReadParameters;
    { SetWorkParameter: the four work parameter bytes. }
    procedure SetWorkParameters(const Parameters: TWorkBytes);
    { GetWorkParameter: the four work parameter bytes. }
    function WorkParameters: TWorkBytes;
    { SetEASWorkStyle: the two EAS work style bytes. }
    procedure SetEasWorkStyle(const Style: TStyleBytes);
    { GetEASWorkStyle: the two EAS work style bytes. }
    function EasWorkStyle: TStyleBytes;
    { SetEASAlarmRules: the parameter byte and two alarm rule records. }
    procedure SetEasAlarmRules(const Rules: TAlarmRules);
    { GetEASAlarmRules: the parameter byte and two alarm rule records. }
    function EasAlarmRules: TAlarmRules;
    { SetDocAndNum: the document number and at most TALVEX_MAX_DOC_LEN bytes of document. }
    procedure SetDocument(DocumentNumber: Word; const Document: TBytes);
    { SetReadedNum: the read count. }
    procedure SetReadCount(Count: Word);
    { SetVoiceNotify: plays a voice prompt. }
    procedure VoiceNotify(Prompt: Byte);
    { SetRelay: sets the relay. }
    procedure Relay(Value: Byte);
    { BuzzerAndLEDControl: the six buzzer and LED controls. }
    procedure BuzzerAndLeds(const Controls: TBuzzerAndLedBytes);
    { SetInventoryStatus. }
    procedure SetInventoryStatus(Status: Byte);
    { EnableInventoty. }
    procedure EnableInventory(Enable: Byte);
    property Handle: Integer read Live;
    property Address: Byte read FAddress write FAddress;
    property StatusFlags: Byte read FFlags;
    property StatusCode: Byte read FStatusCode;
    { The address text and TCP port of a network link ('' and 0 for a serial one). }
    property Host: AnsiString read FHost;
    property Port: Integer read FPort;
  end;

{ CloseComPort: closes every serial link. Controllers of those links raise afterwards. }
procedure CloseAllSerial;
{ GetLibraryVersion as 'major.minor.patch'. }
function LibraryVersion: string;
{ GetResultText: "NAME: meaning" for a result code. }
function ResultText(Code: Integer): string;
{ The header's name of a result code; 1 to 15 are all CONTROLLER_STATUS. }
function ResultName(Code: Integer): string;
{ SetTraceFunction; nil stops tracing. }
procedure SetTrace(Func: TTalvexTraceFunction; Context: Pointer);

{ Raises the exception that matches Result, with this thread's error detail, unless it is 0. }
procedure Check(Result: Integer);

implementation

const
  Replaced = 'closed: replaced by a link to the same address';
  ClosedAllSerial = 'closed: every serial link was closed';

type
  TRetireRule = (rrSameAddress, rrSameEndpoint, rrSerial);

var
  { The open controllers, so that each learns when the library closed its link behind it.
    The list's lock guards the list only, never a call into the library. }
  OpenLinks: TThreadList;

{ Retires the open controllers that Rule picks; each waits for the call running on it. }
procedure RetireWhere(Rule: TRetireRule; const Host: AnsiString; Port: Integer; const Reason: string);
var
  List, Chosen: TList;
  Controller: TTalvexController;
  I: Integer;
begin
  Chosen := TList.Create;
  try
    List := OpenLinks.LockList;
    try
      for I := List.Count - 1 downto 0 do
      begin
        Controller := TTalvexController(List[I]);
        if ((Rule = rrSerial) and Controller.FSerial) or
           ((Rule <> rrSerial) and not Controller.FSerial and (Controller.FHost = Host) and
            ((Rule = rrSameAddress) or (Controller.FPort = Port))) then
        begin
          Chosen.Add(Controller);
          List.Delete(I);
        end;
      end;
    finally
      OpenLinks.UnlockList;
    end;
    for I := 0 to Chosen.Count - 1 do
      TTalvexController(Chosen[I]).Retire(Reason);
  finally
    Chosen.Free;
  end;
end;

function ResultName(Code: Integer): string;
begin
  case Code of
    RESULT_OK: Result := 'RESULT_OK';
    1..15: Result := 'CONTROLLER_STATUS';
    ERR_COMM: Result := 'ERR_COMM';
    ERR_CRC: Result := 'ERR_CRC';
    ERR_INVALID_HANDLE: Result := 'ERR_INVALID_HANDLE';
    ERR_NO_DATA: Result := 'ERR_NO_DATA';
    ERR_INVALID_ARGUMENT: Result := 'ERR_INVALID_ARGUMENT';
  else
    Result := 'UNKNOWN_RESULT';
  end;
end;

function ResultText(Code: Integer): string;
begin
  Result := string(AnsiString(GetResultText(Code)));
end;

{ The message is "detail (code, NAME)"; without a detail, the code's meaning stands for it. }
constructor ETalvexError.CreateFor(ACode: Integer; const ADetail: string; AOsError: Integer);
var
  Said: string;
begin
  Said := ADetail;
  if Said = '' then
  begin
    Said := ResultText(ACode);
    if Pos(': ', Said) > 0 then
      Said := Copy(Said, Pos(': ', Said) + 2, MaxInt);
  end;
  inherited CreateFmt('%s (%d, %s)', [Said, ACode, ResultName(ACode)]);
  FCode := ACode;
  FDetail := ADetail;
  FOsError := AOsError;
end;

procedure Check(Result: Integer);
var
  Text: array[0..511] of AnsiChar;
  OsError: Integer;
  Detail: string;
begin
  if Result = RESULT_OK then
    Exit;
  OsError := GetLastErrorDetail(@Text[0], Length(Text));
  Detail := string(AnsiString(PAnsiChar(@Text[0])));
  case Result of
    ERR_COMM: raise ECommError.CreateFor(Result, Detail, OsError);
    ERR_CRC: raise ECrcError.CreateFor(Result, Detail, OsError);
    ERR_INVALID_HANDLE: raise EInvalidHandleError.CreateFor(Result, Detail, OsError);
    ERR_NO_DATA: raise ENoDataError.CreateFor(Result, Detail, OsError);
    ERR_INVALID_ARGUMENT: raise EInvalidArgumentError.CreateFor(Result, Detail, OsError);
    1..15: raise EControllerStatusError.CreateFor(Result, Detail, OsError);
  else
    raise ETalvexError.CreateFor(Result, Detail, OsError);
  end;
end;

{ The library reads a C string: a NUL inside would end it early, so that the library would
  see another text than the caller gave. }
procedure CheckText(const Name: string; const Value: AnsiString);
begin
  if Pos(#0, Value) > 0 then
    raise EInvalidArgumentError.CreateFor(ERR_INVALID_ARGUMENT,
      Name + ' holds a NUL character, which would end it early', 0);
end;

constructor TTalvexController.OpenNet(const Host: AnsiString; Port: Integer);
begin
  OpenNet(Host, Port, True);
end;

procedure TTalvexController.Start(Serial: Boolean; const Host: AnsiString; Port: Integer);
begin
  FLock := TCriticalSection.Create;
  FHandle := -1;
  FClosedBecause := 'the controller is closed';
  FSerial := Serial;
  FHost := Host;
  FPort := Port and $FFFF;
end;

{ Records the new link. A controller still recorded under its handle lost its link to a
  replacement the library made. }
procedure TTalvexController.Opened;
var
  List: TList;
  Stale: TTalvexController;
  I: Integer;
begin
  Stale := nil;
  List := OpenLinks.LockList;
  try
    for I := List.Count - 1 downto 0 do
      if TTalvexController(List[I]).FHandle = FHandle then
      begin
        Stale := TTalvexController(List[I]);
        List.Delete(I);
      end;
    List.Add(Self);
  finally
    OpenLinks.UnlockList;
  end;
  if Stale <> nil then
    Stale.Retire(Replaced);
end;

procedure TTalvexController.Retire(const Reason: string);
begin
  FLock.Enter;
  try
    FHandle := -1;
    FClosedBecause := Reason;
  finally
    FLock.Leave;
  end;
end;

constructor TTalvexController.OpenNet(const Host: AnsiString; Port: Integer; Endpoint: Boolean);
begin
  Start(False, Host, Port);
  CheckText('host', Host);
  { The library closes the links that the open replaces whatever its outcome. }
  if Endpoint then
  begin
    RetireWhere(rrSameEndpoint, Host, FPort, Replaced);
    Check(OpenNetEndpoint(Port, PAnsiChar(Host), @FAddress, @FHandle));
  end
  else
  begin
    RetireWhere(rrSameAddress, Host, FPort, Replaced);
    Check(OpenNetPort(Port, PAnsiChar(Host), @FAddress, @FHandle));
  end;
  Opened;
end;

constructor TTalvexController.OpenSerial(const Device: AnsiString);
begin
  Start(True, '', 0);
  CheckText('device', Device);
  Check(OpenComPortByName(PAnsiChar(Device), @FAddress, @FHandle));
  Opened;
end;

constructor TTalvexController.OpenSerial(ComPort: Integer);
begin
  Start(True, '', 0);
  Check(OpenComPort(ComPort, @FAddress, @FHandle));
  Opened;
end;

constructor TTalvexController.AutoOpen;
var
  ComPort: Integer;
begin
  Start(True, '', 0);
  Check(AutoOpenComPort(@ComPort, @FAddress, 0, @FHandle));
  Opened;
end;

destructor TTalvexController.Destroy;
begin
  if FLock <> nil then
    Close;
  FLock.Free;
  inherited Destroy;
end;

procedure TTalvexController.Close;
var
  Closing: Integer;
begin
  FLock.Enter;
  try
    OpenLinks.Remove(Self);
    if FHandle <= 0 then
      Exit;
    Closing := FHandle;
    FHandle := -1;
    if FSerial then
      Check(CloseSpecComPort(Closing))
    else
      Check(CloseNetPort(Closing));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.Live: Integer;
begin
  if FHandle <= 0 then
    raise EInvalidHandleError.CreateFor(ERR_INVALID_HANDLE, FClosedBecause, 0);
  Result := FHandle;
end;

function TTalvexController.Info: TControllerInfo;
begin
  FLock.Enter;
  try
    Check(GetControllerInfo(@FAddress, @Result.Info1, @Result.Info2, @Result.Info3, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.SetAddress(Param1, Param2: Byte);
begin
  FLock.Enter;
  try
    Check(SetControllerAddr(@FAddress, Param1, Param2, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.SwitchMode(Mode: Byte): Byte;
begin
  Result := Mode;
  FLock.Enter;
  try
    Check(ModeSwitch(@FAddress, @Result, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.SetIrDirection(Direction: Byte): Byte;
begin
  Result := Direction;
  FLock.Enter;
  try
    Check(IRDirectionSetting(@FAddress, @Result, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.ReaderConnected: Boolean;
var
  Connection: Byte;
begin
  FLock.Enter;
  try
    Check(GetControllerReaderConnectionStatus(@FAddress, @Connection, @FFlags, Live));
  finally
    FLock.Leave;
  end;
  Result := Connection = 1;
end;

function TTalvexController.Clock: TClockBytes;
var
  Buffer: array[0..TALVEX_CLOCK_DATA_SIZE - 1] of Byte;
begin
  FLock.Enter;
  try
    Check(GetClock(@FAddress, @Buffer[0], @FFlags, Live));
  finally
    FLock.Leave;
  end;
  Move(Buffer[0], Result[0], SizeOf(Result));
end;

procedure TTalvexController.SetClock(const Value: TClockBytes);
var
  Bytes: TClockBytes;
begin
  Bytes := Value;
  FLock.Enter;
  try
    Check(Talvex.SetClock(@FAddress, @Bytes[0], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.ClearBuffer;
begin
  FLock.Enter;
  try
    Check(ClearControllerBuffer(@FAddress, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.Configure(const Config: TConfigBytes);
begin
  FLock.Enter;
  try
    Check(ConfigureController(@FAddress, Config[0], Config[1], Config[2], Config[3], Config[4],
      Config[5], Config[6], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.Configuration: TConfigBytes;
begin
  FLock.Enter;
  try
    Check(GetControllerConfig(@FAddress, @Result[0], @Result[1], @Result[2], @Result[3],
      @Result[4], @Result[5], @Result[6], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.MessageData(Channel: Boolean; out Data: TBytes): Boolean;
var
  Buffer: array[0..TALVEX_CHANNEL_DATA_SIZE - 1] of Byte;
  DataLen: Byte;
begin
  FLock.Enter;
  try
    if Channel then
      Check(GetChannelMessage(@FAddress, @Buffer[0], @DataLen, @FStatusCode, @FFlags, Live))
    else
      Check(GetEASMessage(@FAddress, @Buffer[0], @DataLen, @FStatusCode, @FFlags, Live));
  finally
    FLock.Leave;
  end;
  Result := FStatusCode = 0;
  SetLength(Data, 0);
  if Result then
  begin
    SetLength(Data, DataLen);
    if DataLen > 0 then
      Move(Buffer[0], Data[0], DataLen);
  end;
end;

function TTalvexController.ChannelMessage(out Data: TBytes): Boolean;
begin
  Result := MessageData(True, Data);
end;

function TTalvexController.EasMessage(out Data: TBytes): Boolean;
begin
  Result := MessageData(False, Data);
end;

function TTalvexController.TagMessage(out Message: TTagMessage): Boolean;
const
  { The library writes the length (at most 243) only for a reply with status 0. }
  Unwritten = $FF;
var
  Data: array[0..TALVEX_TAG_DATA_SIZE - 1] of Byte;
  DataLen: Byte;
begin
  DataLen := Unwritten;
  FLock.Enter;
  try
    Check(GetTagMessage(@FAddress, @Message.Head[0], @Message.Flag, @Data[0], @DataLen, @FFlags, Live));
  finally
    FLock.Leave;
  end;
  Result := DataLen <> Unwritten;
  if Result then
  begin
    SetLength(Message.Data, DataLen);
    if DataLen > 0 then
      Move(Data[0], Message.Data[0], DataLen);
  end;
end;

procedure TTalvexController.Acknowledge;
begin
  FLock.Enter;
  try
    Check(Talvex.Acknowledge(@FAddress, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.Statistics: TStatistics;
begin
  FLock.Enter;
  try
    Check(StatisticalMsg(@FAddress, @Result.Stat1, @Result.Stat2, @Result.Stat3, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.ClearStatistics;
begin
  FLock.Enter;
  try
    Check(ClearStatisticalMsg(@FAddress, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.ActiveData: TBytes;
var
  Buffer: array[0..TALVEX_ACTIVE_DATA_NET_SIZE - 1] of Byte;
  Count: Integer;
begin
  Count := 0;
  FLock.Enter;
  try
    Check(GetActiveData(@Buffer[0], @Count, Live));
  finally
    FLock.Leave;
  end;
  Result := nil;
  SetLength(Result, Count);
  if Count > 0 then
    Move(Buffer[0], Result[0], Count);
end;

procedure TTalvexController.SetReadParameters(const Parameters: TReadParameters);
var
  Given: TReadParameters;
  Bits: array[0..TALVEX_BIT_DATA_SIZE - 1] of Byte;
begin
  Given := Parameters;
  if Length(Given.Bits) <> (Given.BitLength + 7) div 8 then
    raise EInvalidArgumentError.CreateFor(ERR_INVALID_ARGUMENT, Format('bits takes %d bytes, got %d',
      [(Given.BitLength + 7) div 8, Length(Given.Bits)]), 0);
  if Length(Given.Bits) > 0 then
    Move(Given.Bits[0], Bits[0], Length(Given.Bits));
  FLock.Enter;
  try
    Check(SetReadParameter(@FAddress, Given.Parameters[0], Given.Parameters[1], Given.Parameters[2],
      Given.Parameters[3], Given.Parameters[4], @Given.Pair[0], Given.BitLength, @Bits[0], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.ReadParameters: TReadParameters;
var
  Bits: array[0..TALVEX_BIT_DATA_SIZE - 1] of Byte;
begin
  Result.Bits := nil;
  FLock.Enter;
  try
    Check(GetReadParameter(@FAddress, @Result.Parameters[0], @Result.Parameters[1],
      @Result.Parameters[2], @Result.Parameters[3], @Result.Parameters[4], @Result.Pair[0],
      @Result.BitLength, @Bits[0], @FFlags, Live));
  finally
    FLock.Leave;
  end;
  SetLength(Result.Bits, (Result.BitLength + 7) div 8);
  if Length(Result.Bits) > 0 then
    Move(Bits[0], Result.Bits[0], Length(Result.Bits));
end;

procedure TTalvexController.SetWorkParameters(const Parameters: TWorkBytes);
begin
  FLock.Enter;
  try
    Check(SetWorkParameter(@FAddress, Parameters[0], Parameters[1], Parameters[2], Parameters[3],
      @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.WorkParameters: TWorkBytes;
begin
  FLock.Enter;
  try
    Check(GetWorkParameter(@FAddress, @Result[0], @Result[1], @Result[2], @Result[3], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.SetEasWorkStyle(const Style: TStyleBytes);
var
  Given: TStyleBytes;
begin
  Given := Style;
  FLock.Enter;
  try
    Check(Talvex.SetEASWorkStyle(@FAddress, @Given[0], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.EasWorkStyle: TStyleBytes;
begin
  FLock.Enter;
  try
    Check(GetEASWorkStyle(@FAddress, @Result[0], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.SetEasAlarmRules(const Rules: TAlarmRules);
var
  Given: TAlarmRules;
begin
  Given := Rules;
  FLock.Enter;
  try
    Check(Talvex.SetEASAlarmRules(@FAddress, Given.Parameter, @Given.Rule1[0], @Given.Rule2[0], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

function TTalvexController.EasAlarmRules: TAlarmRules;
begin
  FLock.Enter;
  try
    Check(GetEASAlarmRules(@FAddress, @Result.Parameter, @Result.Rule1[0], @Result.Rule2[0], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.SetDocument(DocumentNumber: Word; const Document: TBytes);
var
  Number: Word;
  Data: array[0..TALVEX_MAX_DOC_LEN - 1] of Byte;
begin
  if Length(Document) > TALVEX_MAX_DOC_LEN then
    raise EInvalidArgumentError.CreateFor(ERR_INVALID_ARGUMENT, Format('document takes at most %d bytes, got %d',
      [TALVEX_MAX_DOC_LEN, Length(Document)]), 0);
  Number := DocumentNumber;
  if Length(Document) > 0 then
    Move(Document[0], Data[0], Length(Document));
  FLock.Enter;
  try
    Check(SetDocAndNum(@FAddress, @Number, Length(Document), @Data[0], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.SetReadCount(Count: Word);
var
  Number: Word;
begin
  Number := Count;
  FLock.Enter;
  try
    Check(SetReadedNum(@FAddress, @Number, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.VoiceNotify(Prompt: Byte);
begin
  FLock.Enter;
  try
    Check(SetVoiceNotify(@FAddress, Prompt, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.Relay(Value: Byte);
begin
  FLock.Enter;
  try
    Check(SetRelay(@FAddress, Value, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.BuzzerAndLeds(const Controls: TBuzzerAndLedBytes);
begin
  FLock.Enter;
  try
    Check(BuzzerAndLEDControl(@FAddress, Controls[0], Controls[1], Controls[2], Controls[3],
      Controls[4], Controls[5], @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.SetInventoryStatus(Status: Byte);
begin
  FLock.Enter;
  try
    Check(Talvex.SetInventoryStatus(@FAddress, Status, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure TTalvexController.EnableInventory(Enable: Byte);
begin
  FLock.Enter;
  try
    Check(EnableInventoty(@FAddress, Enable, @FFlags, Live));
  finally
    FLock.Leave;
  end;
end;

procedure CloseAllSerial;
begin
  RetireWhere(rrSerial, '', 0, ClosedAllSerial);
  Check(CloseComPort);
end;

function LibraryVersion: string;
var
  Number: Integer;
begin
  Number := GetLibraryVersion;
  Result := Format('%d.%d.%d', [Number div 10000, Number div 100 mod 100, Number mod 100]);
end;

procedure SetTrace(Func: TTalvexTraceFunction; Context: Pointer);
begin
  Check(SetTraceFunction(Func, Context));
end;

initialization
  OpenLinks := TThreadList.Create;

finalization
  OpenLinks.Free;

end.
