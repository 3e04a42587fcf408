{ Calls every export of the Talvex unit at least once against talvex-sim, and the
  wrapper class, then prints "N passed, N failed".
  Usage: talvex_test HOST PORT PTY PORT2, PORT2 a second controller on HOST. }
program talvex_test;

{$IFDEF FPC}
{$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, Talvex, TalvexClasses;

var
  Passed, Failed: Integer;
  Host, Pty: AnsiString;
  Port, Port2: Integer;

procedure Expect(const What: string; Condition: Boolean);
begin
  if Condition then
  begin
    Inc(Passed);
    WriteLn('ok   ', What);
  end
  else
  begin
    Inc(Failed);
    WriteLn('FAIL ', What);
  end;
end;

procedure TraceNothing(Context: Pointer; PortHandle, Event: Integer; Bytes: PByte; Length: Integer); cdecl;
begin
end;

procedure OpenAndClose;
var
  Addr: Byte;
  Handle, ComPort: Integer;
  Text: array[0..63] of AnsiChar;
begin
  Addr := 0;
  Expect('OpenComPort on a missing port fails', (OpenComPort(255, @Addr, @Handle) = ERR_COMM) and (Handle = -1));
  Expect('AutoOpenComPort finds no controller', AutoOpenComPort(@ComPort, @Addr, 0, @Handle) = ERR_COMM);
  Expect('GetLastErrorDetail gives a terminated text',
    (GetLastErrorDetail(@Text[0], SizeOf(Text)) >= 0) and (StrLen(PAnsiChar(@Text[0])) < SizeOf(Text)));
  Expect('OpenComPortByName on the pty', OpenComPortByName(PAnsiChar(Pty), @Addr, @Handle) = RESULT_OK);
  Expect('CloseSpecComPort', CloseSpecComPort(Handle) = RESULT_OK);
  Expect('OpenComPortByName again', OpenComPortByName(PAnsiChar(Pty), @Addr, @Handle) = RESULT_OK);
  Expect('CloseComPort closes it', (CloseComPort = RESULT_OK) and (CloseSpecComPort(Handle) = ERR_COMM));
  Expect('OpenNetPort', OpenNetPort(Port, PAnsiChar(Host), @Addr, @Handle) = RESULT_OK);
  Expect('CloseNetPort', CloseNetPort(Handle) = RESULT_OK);
  Expect('fnTalvex is 42', fnTalvex = 42);
  Expect('GetLibraryVersion', GetLibraryVersion = TALVEX_VERSION_NUMBER);
  Expect('SetTraceFunction on and off', (SetTraceFunction(TraceNothing, nil) = RESULT_OK) and
    (SetTraceFunction(nil, nil) = RESULT_OK));
  Expect('a statistics record is 4 bytes', SizeOf(TStatRecord) = 4);
end;

procedure Commands(Handle: Integer);
var
  Addr, Flags, B1, B2, B3, B4, B5, B6, B7, Code, Len, Param: Byte;
  Data: array[0..TALVEX_CHANNEL_DATA_SIZE - 1] of Byte;
  Head: array[0..TALVEX_TAG_HEAD_SIZE - 1] of Byte;
  Clock: array[0..5] of Byte;
  Pair: array[0..1] of Byte;
  Bits: array[0..TALVEX_BIT_DATA_SIZE - 1] of Byte;
  Rule1, Rule2: array[0..TALVEX_ALARM_RULE_SIZE - 1] of Byte;
  Active: array[0..TALVEX_ACTIVE_DATA_NET_SIZE - 1] of Byte;
  Stat1, Stat2, Stat3: TStatRecord;
  Number: Word;
  ActiveLen, I: Integer;
begin
  Addr := 0;
  Expect('GetControllerInfo', (GetControllerInfo(@Addr, @B1, @B2, @B3, @Flags, Handle) = RESULT_OK) and
    (Addr = 1) and (B1 = 1) and (B2 = 4) and (B3 = 2));
  Expect('SetControllerAddr', (SetControllerAddr(@Addr, 1, 0, @Flags, Handle) = RESULT_OK) and (Addr = 1));
  B1 := 0;
  Expect('ModeSwitch', (ModeSwitch(@Addr, @B1, @Flags, Handle) = RESULT_OK) and (B1 = 0));
  B1 := 1;
  Expect('IRDirectionSetting', (IRDirectionSetting(@Addr, @B1, @Flags, Handle) = RESULT_OK) and (B1 = 1));
  B1 := 0;
  IRDirectionSetting(@Addr, @B1, @Flags, Handle);
  Expect('GetControllerReaderConnectionStatus',
    (GetControllerReaderConnectionStatus(@Addr, @B1, @Flags, Handle) = RESULT_OK) and (B1 = 1));
  Clock[0] := 30; Clock[1] := 1; Clock[2] := 31; Clock[3] := 8; Clock[4] := 0; Clock[5] := 0;
  Expect('SetClock', SetClock(@Addr, @Clock[0], @Flags, Handle) = RESULT_OK);
  Expect('GetClock', (GetClock(@Addr, @Data[0], @Flags, Handle) = RESULT_OK) and (Data[0] = 30) and (Data[2] = 31));
  Expect('ConfigureController', ConfigureController(@Addr, 1, 2, 3, 4, 5, 6, 7, @Flags, Handle) = RESULT_OK);
  Expect('GetControllerConfig', (GetControllerConfig(@Addr, @B1, @B2, @B3, @B4, @B5, @B6, @B7, @Flags, Handle) = RESULT_OK)
    and (B1 = 1) and (B4 = 4) and (B7 = 7));
  Expect('GetTagMessage', (GetTagMessage(@Addr, @Head[0], @B1, @Data[0], @Len, @Flags, Handle) = RESULT_OK));
  Expect('GetChannelMessage', (GetChannelMessage(@Addr, @Data[0], @Len, @Code, @Flags, Handle) = RESULT_OK) and
    (Code = 0) and (Len >= 7) and (CompareByte(Head[0], Data[0], 6) = 0));
  Expect('Acknowledge', Acknowledge(@Addr, Handle) = RESULT_OK);
  Expect('GetEASMessage', (GetEASMessage(@Addr, @Data[0], @Len, @Code, @Flags, Handle) = RESULT_OK) and (Len = 10));
  Expect('StatisticalMsg', (StatisticalMsg(@Addr, @Stat1, @Stat2, @Stat3, @Flags, Handle) = RESULT_OK) and
    (Stat1.Value16 > 0));
  Expect('ClearStatisticalMsg', (ClearStatisticalMsg(@Addr, @Flags, Handle) = RESULT_OK) and
    (StatisticalMsg(@Addr, @Stat1, @Stat2, @Stat3, @Flags, Handle) = RESULT_OK) and (Stat1.Value16 = 0));
  Expect('ClearControllerBuffer', (ClearControllerBuffer(@Addr, @Flags, Handle) = RESULT_OK) and
    (GetChannelMessage(@Addr, @Data[0], @Len, @Code, @Flags, Handle) = RESULT_OK) and (Code = 1));
  Expect('GetActiveData with nothing within 1 s', GetActiveData(@Active[0], @ActiveLen, Handle) = ERR_COMM);
  Pair[0] := $12; Pair[1] := $34; Bits[0] := $AA;
  Expect('SetReadParameter', SetReadParameter(@Addr, 1, 2, 3, 4, 5, @Pair[0], 8, @Bits[0], @Flags, Handle) = RESULT_OK);
  Bits[0] := 0;
  Expect('GetReadParameter', (GetReadParameter(@Addr, @B1, @B2, @B3, @B4, @B5, @Pair[0], @B6, @Bits[0], @Flags, Handle)
    = RESULT_OK) and (B5 = 5) and (Pair[1] = $34) and (B6 = 8) and (Bits[0] = $AA));
  Expect('SetWorkParameter', SetWorkParameter(@Addr, 9, 8, 7, 6, @Flags, Handle) = RESULT_OK);
  Expect('GetWorkParameter', (GetWorkParameter(@Addr, @B1, @B2, @B3, @B4, @Flags, Handle) = RESULT_OK) and
    (B1 = 9) and (B4 = 6));
  Pair[0] := 2; Pair[1] := 1;
  Expect('SetEASWorkStyle', SetEASWorkStyle(@Addr, @Pair[0], @Flags, Handle) = RESULT_OK);
  Pair[0] := 0;
  Expect('GetEASWorkStyle', (GetEASWorkStyle(@Addr, @Pair[0], @Flags, Handle) = RESULT_OK) and (Pair[0] = 2));
  for I := 0 to High(Rule1) do
  begin
    Rule1[I] := I;
    Rule2[I] := 100 + I;
  end;
  Expect('SetEASAlarmRules', SetEASAlarmRules(@Addr, 3, @Rule1[0], @Rule2[0], @Flags, Handle) = RESULT_OK);
  FillChar(Rule2, SizeOf(Rule2), 0);
  Expect('GetEASAlarmRules', (GetEASAlarmRules(@Addr, @Param, @Rule1[0], @Rule2[0], @Flags, Handle) = RESULT_OK) and
    (Param = 3) and (Rule1[61] = 61) and (Rule2[61] = 161));
  Number := $1234;
  Expect('SetDocAndNum', SetDocAndNum(@Addr, @Number, 4, @Rule1[0], @Flags, Handle) = RESULT_OK);
  Expect('SetDocAndNum refuses 182 bytes', SetDocAndNum(@Addr, @Number, 182, @Active[0], @Flags, Handle) = ERR_INVALID_ARGUMENT);
  Expect('SetReadedNum', SetReadedNum(@Addr, @Number, @Flags, Handle) = RESULT_OK);
  Expect('SetVoiceNotify', SetVoiceNotify(@Addr, 3, @Flags, Handle) = RESULT_OK);
  Expect('SetRelay', SetRelay(@Addr, 1, @Flags, Handle) = RESULT_OK);
  Expect('BuzzerAndLEDControl', BuzzerAndLEDControl(@Addr, 1, 0, 2, 0, 3, 0, @Flags, Handle) = RESULT_OK);
  Expect('SetInventoryStatus', SetInventoryStatus(@Addr, 1, @Flags, Handle) = RESULT_OK);
  Expect('EnableInventoty', EnableInventoty(@Addr, 1, @Flags, Handle) = RESULT_OK);
end;

procedure Wrapper;
var
  Controller: TTalvexController;
  Message: TTagMessage;
  Clock: TClockBytes;
  Raised: Boolean;
begin
  Controller := TTalvexController.OpenNet(Host, Port);
  try
    Expect('the wrapper reads the identity', Controller.Info.Info2 = 4);
    Clock := Controller.Clock;
    Controller.SetClock(Clock);
    Expect('the wrapper reads the clock', Controller.Clock[0] = Clock[0]);
    Expect('the wrapper finds no tag message in the emptied buffer', not Controller.TagMessage(Message));
    Controller.Acknowledge;
    Controller.Close;
    Controller.Close;
    Raised := False;
    try
      Controller.Info;
    except
      on EInvalidHandleError do
        Raised := True;
    end;
    Expect('a closed controller raises EInvalidHandleError', Raised);
  finally
    Controller.Free;
  end;
  Raised := False;
  try
    TTalvexController.OpenNet(Host, Port xor 1).Free;
  except
    on Error: ECommError do
      Raised := Error.Code = ERR_COMM;
  end;
  Expect('a refused connection raises ECommError', Raised);
end;

{ The class's methods, each once, against the same controller the exports were tried on. }
procedure WrapperCoversEveryExport;
var
  Controller, Serial: TTalvexController;
  Config: TConfigBytes;
  Work: TWorkBytes;
  Style: TStyleBytes;
  Rules: TAlarmRules;
  Read: TReadParameters;
  Data: TBytes;
  Controls: TBuzzerAndLedBytes;
  Raised: string;
  I: Integer;
begin
  Controller := TTalvexController.OpenNet(Host, Port);
  Serial := TTalvexController.OpenSerial(Pty);
  try
    for I := 0 to 6 do
      Config[I] := I + 1;
    Controller.Configure(Config);
    Expect('Configure and Configuration', Controller.Configuration[6] = 7);
    Work[0] := 9; Work[1] := 8; Work[2] := 7; Work[3] := 6;
    Controller.SetWorkParameters(Work);
    Expect('SetWorkParameters and WorkParameters', Controller.WorkParameters[3] = 6);
    Style[0] := 2; Style[1] := 1;
    Controller.SetEasWorkStyle(Style);
    Expect('SetEasWorkStyle and EasWorkStyle', Controller.EasWorkStyle[0] = 2);
    Rules.Parameter := 3;
    FillChar(Rules.Rule1, SizeOf(Rules.Rule1), 7);
    FillChar(Rules.Rule2, SizeOf(Rules.Rule2), 8);
    Controller.SetEasAlarmRules(Rules);
    Expect('SetEasAlarmRules and EasAlarmRules', Controller.EasAlarmRules.Rule2[61] = 8);
    Read.Parameters[0] := 1; Read.Parameters[4] := 5; Read.Pair[0] := $12; Read.Pair[1] := $34;
    Read.BitLength := 9;
    SetLength(Read.Bits, 2);
    Read.Bits[0] := $AA; Read.Bits[1] := $80;
    Controller.SetReadParameters(Read);
    Read := Controller.ReadParameters;
    Expect('SetReadParameters and ReadParameters', (Read.BitLength = 9) and (Length(Read.Bits) = 2) and (Read.Bits[0] = $AA));
    Expect('SwitchMode', Controller.SwitchMode(0) = 0);
    Expect('SetIrDirection', Controller.SetIrDirection(1) = 1);
    Expect('ReaderConnected', Controller.ReaderConnected);
    Controller.SetAddress(0, 0);
    Controller.ClearStatistics;
    Expect('Statistics and ClearStatistics', Controller.Statistics.Stat1.Value16 = 0);
    Controller.ClearBuffer;
    Expect('ChannelMessage with none waiting', not Controller.ChannelMessage(Data) and (Controller.StatusCode <> 0));
    Expect('EasMessage with none waiting', not Controller.EasMessage(Data));
    SetLength(Data, 3);
    Controller.SetDocument($1234, Data);
    Controller.SetReadCount(5);
    Controller.VoiceNotify(3);
    Controller.Relay(1);
    FillChar(Controls, SizeOf(Controls), 0);
    Controller.BuzzerAndLeds(Controls);
    Controller.SetInventoryStatus(1);
    Controller.EnableInventory(1);
    Raised := '';
    try
      Serial.ActiveData;
    except
      on Error: ENoDataError do
        Raised := Error.Message;
    end;
    Expect('ActiveData on a quiet serial link raises ENoDataError (' + Raised + ')',
      Raised = 'no active data was waiting (238, ERR_NO_DATA)');
    CloseAllSerial;
    Raised := '';
    try
      Serial.Info;
    except
      on Error: EInvalidHandleError do
        Raised := Error.Message;
    end;
    Expect('CloseAllSerial closes the serial controller (' + Raised + ')',
      Raised = 'closed: every serial link was closed (55, ERR_INVALID_HANDLE)');
    Expect('the outputs, document and read count are accepted', Controller.Info.Info1 = 1);
    Expect('LibraryVersion', LibraryVersion = Format('%d.%d.%d', [TALVEX_VERSION_MAJOR, TALVEX_VERSION_MINOR, TALVEX_VERSION_PATCH]));
    Expect('ResultText and ResultName', (Pos('ERR_COMM: ', ResultText(ERR_COMM)) = 1) and (ResultName(3) = 'CONTROLLER_STATUS'));
  finally
    Controller.Free;
    Serial.Free;
  end;
  Controller := TTalvexController.OpenNet(Host, Port);
  Serial := TTalvexController.OpenNet(Host, Port);
  try
    Raised := '';
    try
      Controller.Info;
    except
      on Error: EInvalidHandleError do
        Raised := Error.Message;
    end;
    Expect('a second link to the same endpoint replaces the first (' + Raised + ')',
      (Raised = 'closed: replaced by a link to the same address (55, ERR_INVALID_HANDLE)') and (Serial.Info.Info1 = 1));
  finally
    Controller.Free;
    Serial.Free;
  end;
  Controller := TTalvexController.OpenNet(Host, Port);
  Serial := TTalvexController.OpenNet(Host, Port2);
  try
    Expect('links to two ports of one address stay open side by side',
      (Controller.Info.Info1 = 1) and (Serial.Info.Info1 = 1));
    FreeAndNil(Serial);
    Serial := TTalvexController.OpenNet(Host, Port2, False);
    Raised := '';
    try
      Controller.Info;
    except
      on Error: EInvalidHandleError do
        Raised := Error.Message;
    end;
    Expect('a link per address text replaces the other port''s link', Pos('closed: replaced', Raised) = 1);
  finally
    Controller.Free;
    Serial.Free;
  end;
  Raised := '';
  try
    TTalvexController.OpenNet(Host + #0 + 'x', Port).Free;
  except
    on Error: EInvalidArgumentError do
      Raised := Error.Message;
  end;
  Expect('a NUL in the host text is refused (' + Raised + ')',
    Raised = 'host holds a NUL character, which would end it early (255, ERR_INVALID_ARGUMENT)');
end;

var
  Addr: Byte;
  Handle: Integer;
begin
  if ParamCount <> 4 then
  begin
    WriteLn('usage: talvex_test HOST PORT PTY PORT2');
    Halt(64);
  end;
  Host := AnsiString(ParamStr(1));
  Port := StrToInt(ParamStr(2));
  Pty := AnsiString(ParamStr(3));
  Port2 := StrToInt(ParamStr(4));
  OpenAndClose;
  Addr := 0;
  if OpenNetPort(Port, PAnsiChar(Host), @Addr, @Handle) = RESULT_OK then
  begin
    Commands(Handle);
    CloseNetPort(Handle);
  end
  else
    Expect('OpenNetPort for the commands', False);
  Wrapper;
  WrapperCoversEveryExport;
  WriteLn(Passed, ' passed, ', Failed, ' failed');
  if (Failed > 0) or (Passed = 0) then
    Halt(1);
end.
