namespace Talvex
{
    public sealed partial class Controller
    {
        const int ReadParams = 5;
        const int WorkParams = 4;
        const int PairSize = 2;
        const int StyleSize = 2;
        const int BuzzerAndLedControls = 6;

        /// <summary>The number of bytes that hold a bit string of bitLength bits.</summary>
        public static int BitBytes(int bitLength)
        {
            return (bitLength + 7) / 8;
        }

        /// <summary>'q' (SetReadParameter): sends the five parameter bytes, the byte pair, the bit
        /// length and the ceil(bitLength / 8) bytes of the bit string.</summary>
        public void SetReadParameters(byte[] parameters, byte[] pair, byte bitLength, byte[] bits)
        {
            byte[] p = Block("parameters", parameters, ReadParams);
            Block("pair", pair, PairSize);
            Block("bits", bits, BitBytes(bitLength));
            lock (sync) {
                TalvexException.Check(NativeMethods.SetReadParameter(ref address, p[0], p[1], p[2], p[3], p[4], pair, bitLength,
                                                                     bits, out statusFlags, Live()));
            }
        }

        /// <summary>'i' (GetReadParameter): sends no data; returns the reply's five parameter bytes,
        /// byte pair, bit length and the ceil(bit length / 8) bytes of its bit string.</summary>
        public ReadParameters ReadParameters()
        {
            var p = new byte[ReadParams];
            var pair = new byte[PairSize];
            var bits = new byte[Sizes.BitData];
            byte bitLength;
            lock (sync) {
                TalvexException.Check(NativeMethods.GetReadParameter(ref address, out p[0], out p[1], out p[2], out p[3], out p[4],
                                                                     pair, out bitLength, bits, out statusFlags, Live()));
            }
            return new ReadParameters(p, pair, bitLength, Take(bits, BitBytes(bitLength)));
        }

        /// <summary>'j' (SetWorkParameter): sends the four work parameter bytes.</summary>
        public void SetWorkParameters(byte[] parameters)
        {
            byte[] p = Block("parameters", parameters, WorkParams);
            lock (sync) {
                TalvexException.Check(NativeMethods.SetWorkParameter(ref address, p[0], p[1], p[2], p[3], out statusFlags, Live()));
            }
        }

        /// <summary>'k' (GetWorkParameter): sends no data; returns the reply's four work parameter bytes.</summary>
        public byte[] WorkParameters()
        {
            var p = new byte[WorkParams];
            lock (sync) {
                TalvexException.Check(NativeMethods.GetWorkParameter(ref address, out p[0], out p[1], out p[2], out p[3],
                                                                     out statusFlags, Live()));
            }
            return p;
        }

        /// <summary>'s' (SetEASWorkStyle): sends the two work style bytes in order.</summary>
        public void SetEasWorkStyle(byte[] style)
        {
            Block("style", style, StyleSize);
            lock (sync) {
                TalvexException.Check(NativeMethods.SetEASWorkStyle(ref address, style, out statusFlags, Live()));
            }
        }

        /// <summary>'g' (GetEASWorkStyle): sends no data; returns the reply's two work style bytes.</summary>
        public byte[] EasWorkStyle()
        {
            var style = new byte[StyleSize];
            lock (sync) {
                TalvexException.Check(NativeMethods.GetEASWorkStyle(ref address, style, out statusFlags, Live()));
            }
            return style;
        }

        /// <summary>'f' (SetEASAlarmRules): sends the parameter byte and the two 62-byte rule records.</summary>
        public void SetEasAlarmRules(byte parameter, byte[] rule1, byte[] rule2)
        {
            Block("rule1", rule1, Sizes.AlarmRule);
            Block("rule2", rule2, Sizes.AlarmRule);
            lock (sync) {
                TalvexException.Check(NativeMethods.SetEASAlarmRules(ref address, parameter, rule1, rule2, out statusFlags, Live()));
            }
        }

        /// <summary>'r' (GetEASAlarmRules): sends no data; returns the reply's parameter byte and its
        /// two 62-byte rule records.</summary>
        public AlarmRules EasAlarmRules()
        {
            var rule1 = new byte[Sizes.AlarmRule];
            var rule2 = new byte[Sizes.AlarmRule];
            byte parameter;
            lock (sync) {
                TalvexException.Check(NativeMethods.GetEASAlarmRules(ref address, out parameter, rule1, rule2, out statusFlags, Live()));
            }
            return new AlarmRules(parameter, rule1, rule2);
        }

        /// <summary>'d' (SetDocAndNum): sends the 16-bit document number, low byte first, then the
        /// document's bytes (at most 181).</summary>
        public void SetDocument(ushort documentNumber, byte[] document)
        {
            if (document == null) {
                throw new System.ArgumentNullException("document");
            }
            if (document.Length > Sizes.MaxDocLen) {
                throw new InvalidArgumentException("document takes at most 181 bytes, got " + document.Length, 0);
            }
            lock (sync) {
                TalvexException.Check(NativeMethods.SetDocAndNum(ref address, ref documentNumber, document.Length, document,
                                                                 out statusFlags, Live()));
            }
        }

        /// <summary>'n' (SetReadedNum): sends the 16-bit read count, low byte first.</summary>
        public void SetReadCount(ushort count)
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.SetReadedNum(ref address, ref count, out statusFlags, Live()));
            }
        }

        /// <summary>'W' (SetVoiceNotify): sends one voice prompt byte.</summary>
        public void VoiceNotify(byte prompt)
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.SetVoiceNotify(ref address, prompt, out statusFlags, Live()));
            }
        }

        /// <summary>'O' (SetRelay): sends one relay byte.</summary>
        public void Relay(byte value)
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.SetRelay(ref address, value, out statusFlags, Live()));
            }
        }

        /// <summary>'B' (BuzzerAndLEDControl): sends the six buzzer and LED control bytes in order.</summary>
        public void BuzzerAndLeds(byte[] controls)
        {
            byte[] c = Block("controls", controls, BuzzerAndLedControls);
            lock (sync) {
                TalvexException.Check(NativeMethods.BuzzerAndLEDControl(ref address, c[0], c[1], c[2], c[3], c[4], c[5],
                                                                        out statusFlags, Live()));
            }
        }

        /// <summary>'r' with one byte (SetInventoryStatus): sends the inventory status byte.</summary>
        public void SetInventoryStatus(byte status)
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.SetInventoryStatus(ref address, status, out statusFlags, Live()));
            }
        }

        /// <summary>'r' with one byte (EnableInventoty): sends the same request as SetInventoryStatus.</summary>
        public void EnableInventory(byte enable)
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.EnableInventoty(ref address, enable, out statusFlags, Live()));
            }
        }
    }
}
