namespace Talvex
{
    public sealed partial class Controller
    {
        const int ClockSize = 6;
        const int ConfigSize = 7;

        /// <summary>'G' (GetControllerInfo): sends no data; the reply's three data bytes are the identity.</summary>
        public ControllerInfo Info()
        {
            lock (sync) {
                byte info1, info2, info3;
                TalvexException.Check(NativeMethods.GetControllerInfo(ref address, out info1, out info2, out info3, out statusFlags, Live()));
                return new ControllerInfo(info1, info2, info3);
            }
        }

        /// <summary>'K' (SetControllerAddr): sends the two bytes of an address setting.</summary>
        public void SetAddress(byte param1, byte param2)
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.SetControllerAddr(ref address, param1, param2, out statusFlags, Live()));
            }
        }

        /// <summary>'M' (ModeSwitch): sends one mode byte; returns the mode that the controller reports.</summary>
        public byte SwitchMode(byte mode)
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.ModeSwitch(ref address, ref mode, out statusFlags, Live()));
                return mode;
            }
        }

        /// <summary>'N' (IRDirectionSetting): sends one infrared direction byte; returns the one reported.</summary>
        public byte SetIrDirection(byte direction)
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.IRDirectionSetting(ref address, ref direction, out statusFlags, Live()));
                return direction;
            }
        }

        /// <summary>'Z' (GetControllerReaderConnectionStatus): sends no data; bit 7 of the reply's data byte.</summary>
        public bool ReaderConnected()
        {
            lock (sync) {
                byte connection;
                TalvexException.Check(NativeMethods.GetControllerReaderConnectionStatus(ref address, out connection, out statusFlags, Live()));
                return connection == 1;
            }
        }

        /// <summary>'@' (SetClock): sends the six clock bytes as given (year - 2000, month, day,
        /// hour, minute, second on the controllers that this library serves).</summary>
        public void SetClock(byte[] clock)
        {
            Block("clock", clock, ClockSize);
            lock (sync) {
                TalvexException.Check(NativeMethods.SetClock(ref address, clock, out statusFlags, Live()));
            }
        }

        /// <summary>'@' with six zero bytes (GetClock): returns the first six data bytes of the reply.</summary>
        public byte[] Clock()
        {
            var buffer = new byte[Sizes.ClockData];
            lock (sync) {
                TalvexException.Check(NativeMethods.GetClock(ref address, buffer, out statusFlags, Live()));
            }
            return Take(buffer, ClockSize);
        }

        /// <summary>'D' (ClearControllerBuffer): sends no data; the controller empties its message buffer.</summary>
        public void ClearBuffer()
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.ClearControllerBuffer(ref address, out statusFlags, Live()));
            }
        }

        /// <summary>'F' (ConfigureController): sends the seven configuration bytes in order.</summary>
        public void Configure(byte[] config)
        {
            Block("configuration", config, ConfigSize);
            lock (sync) {
                TalvexException.Check(NativeMethods.ConfigureController(ref address, config[0], config[1], config[2], config[3],
                                                                        config[4], config[5], config[6], out statusFlags, Live()));
            }
        }

        /// <summary>'R' (GetControllerConfig): sends no data; returns the reply's seven configuration bytes.</summary>
        public byte[] Configuration()
        {
            var c = new byte[ConfigSize];
            lock (sync) {
                TalvexException.Check(NativeMethods.GetControllerConfig(ref address, out c[0], out c[1], out c[2], out c[3],
                                                                        out c[4], out c[5], out c[6], out statusFlags, Live()));
            }
            return c;
        }
    }
}
