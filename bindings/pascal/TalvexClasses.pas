{ A small object layer over the Talvex unit: a controller class whose methods
  raise exceptions for failures, for the calls most hosts make. Every other
  export takes the controller's Handle and AddressPtr directly. }
unit TalvexClasses;

{$IFDEF FPC}
{$MODE DELPHI}
{$ENDIF}

interface

uses
  SysUtils, SyncObjs, Talvex;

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
  TTagMessage = record
    Head: array[0..TALVEX_TAG_HEAD_SIZE - 1] of Byte;
    Flag: Byte;
    Data: TBytes;
  end;

  { One open link. Calls on one controller take turns; open and close calls must not
    run while any other call runs, as the library requires. }
  TTalvexController = class
  private
    FHandle: Integer;
    FAddress, FFlags: Byte;
    FSerial: Boolean;
    FLock: TCriticalSection;
    function Live: Integer;
  public
    { OpenNetPort, probed with 'G'. }
    constructor OpenNet(const Host: AnsiString; Port: Integer);
    { OpenComPortByName, probed with 'G'. }
    constructor OpenDevice(const Device: AnsiString);
    { OpenComPort, probed with 'G'. }
    constructor OpenCom(ComPort: Integer);
    { Closes the link. }
    destructor Destroy; override;
    { CloseSpecComPort or CloseNetPort; a second Close does nothing. }
    procedure Close;
    { 'G': the three information bytes. }
    function Info: TControllerInfo;
    { '@' with six zero bytes: the first six data bytes of the reply. }
    function Clock: TClockBytes;
    { '@': sends the six clock bytes. }
    procedure SetClock(const Value: TClockBytes);
    { 'C' read as a tag message; False when the controller has none waiting. }
    function TagMessage(out Message: TTagMessage): Boolean;
    { 'A': drops the message that the latest 'C' or 'L' reported. }
    procedure Acknowledge;
    property Handle: Integer read Live;
    property Address: Byte read FAddress write FAddress;
    property StatusFlags: Byte read FFlags;
  end;

{ Raises the exception that matches Result, with this thread's error detail, unless it is 0. }
procedure Check(Result: Integer);

implementation

constructor ETalvexError.CreateFor(ACode: Integer; const ADetail: string; AOsError: Integer);
begin
  if ADetail = '' then
    inherited CreateFmt('Talvex result %d', [ACode])
  else
    inherited CreateFmt('Talvex result %d: %s', [ACode, ADetail]);
  FCode := ACode;
  FDetail := ADetail;
  FOsError := AOsError;
end;

procedure Check(Result: Integer);
var
  Text: array[0..255] of AnsiChar;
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

constructor TTalvexController.OpenNet(const Host: AnsiString; Port: Integer);
begin
  FLock := TCriticalSection.Create;
  Check(OpenNetPort(Port, PAnsiChar(Host), @FAddress, @FHandle));
end;

constructor TTalvexController.OpenDevice(const Device: AnsiString);
begin
  FLock := TCriticalSection.Create;
  FSerial := True;
  Check(OpenComPortByName(PAnsiChar(Device), @FAddress, @FHandle));
end;

constructor TTalvexController.OpenCom(ComPort: Integer);
begin
  FLock := TCriticalSection.Create;
  FSerial := True;
  Check(OpenComPort(ComPort, @FAddress, @FHandle));
end;

destructor TTalvexController.Destroy;
begin
  if FHandle > 0 then
    Close;
  FLock.Free;
  inherited Destroy;
end;

procedure TTalvexController.Close;
var
  Closing: Integer;
begin
  if FHandle <= 0 then
    Exit;
  Closing := FHandle;
  FHandle := -1;
  if FSerial then
    Check(CloseSpecComPort(Closing))
  else
    Check(CloseNetPort(Closing));
end;

function TTalvexController.Live: Integer;
begin
  if FHandle <= 0 then
    raise EInvalidHandleError.CreateFor(ERR_INVALID_HANDLE, 'the controller is closed', 0);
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

end.
