{ Opens a controller, reads its identity, its clock and a tag message, and closes it.
  Usage: read_portal [HOST [PORT]]   (talvex-sim --tcp 127.0.0.1:4001 answers) }
program read_portal;

{$IFDEF FPC}
{$MODE DELPHI}
{$ENDIF}

uses
  SysUtils, TalvexClasses;

var
  Controller: TTalvexController;
  Info: TControllerInfo;
  Clock: TClockBytes;
  Tag: TTagMessage;
  Host: AnsiString;
  Port, I: Integer;
begin
  Host := '127.0.0.1';
  Port := 4001;
  if ParamCount > 0 then
    Host := AnsiString(ParamStr(1));
  if ParamCount > 1 then
    Port := StrToInt(ParamStr(2));
  Controller := TTalvexController.OpenNet(Host, Port);
  try
    Info := Controller.Info;
    WriteLn('identity: ', Info.Info1, ' ', Info.Info2, ' ', Info.Info3);
    Clock := Controller.Clock;
    Write('clock:');
    for I := 0 to High(Clock) do
      Write(' ', IntToHex(Clock[I], 2));
    WriteLn;
    Write('tag:');
    if Controller.TagMessage(Tag) then
      for I := 0 to High(Tag.Head) do
        Write(' ', IntToHex(Tag.Head[I], 2))
    else
      Write(' none waiting');
    WriteLn;
  finally
    Controller.Free;
  end;
end.
