using System.Collections.Generic;
using System.Threading;

namespace Talvex
{
    public sealed partial class Controller
    {
        // GetTagMessage writes the data length (at most 243) only for a reply with status 0,
        // so a length still at this mark after the call means the controller had no message.
        const byte UnwrittenLength = 0xFF;

        /// <summary>'C' (GetChannelMessage): sends no data; returns the reply's data field, or null
        /// when the reply's status code is not 0 (no message waiting; the code is in StatusCode).</summary>
        public ChannelMessage ChannelMessage()
        {
            byte[] data = FetchMessage(true);
            return data == null ? null : new ChannelMessage(data);
        }

        /// <summary>'L' (GetEASMessage): sends no data; returns the reply's data field, or null when
        /// the reply's status code is not 0 (no message waiting; the code is in StatusCode).</summary>
        public EasMessage EasMessage()
        {
            byte[] data = FetchMessage(false);
            return data == null ? null : new EasMessage(data);
        }

        byte[] FetchMessage(bool channel)
        {
            var buffer = new byte[Sizes.ChannelData];
            lock (sync) {
                byte length, code;
                TalvexException.Check(channel
                    ? NativeMethods.GetChannelMessage(ref address, buffer, out length, out code, out statusFlags, Live())
                    : NativeMethods.GetEASMessage(ref address, buffer, out length, out code, out statusFlags, Live()));
                StatusCode = code;
                return code == 0 ? Take(buffer, length) : null;
            }
        }

        /// <summary>'C' (GetTagMessage): sends no data; returns the 6-byte head, the flag byte and the
        /// tag data of the reply, or null when its status is not 0 (no message waiting).</summary>
        public TagMessage TagMessage()
        {
            var head = new byte[Sizes.TagHead];
            var data = new byte[Sizes.TagData];
            lock (sync) {
                byte flag, length = UnwrittenLength;
                TalvexException.Check(NativeMethods.GetTagMessage(ref address, head, out flag, data, ref length, out statusFlags, Live()));
                return length == UnwrittenLength ? null : new TagMessage(head, flag, Take(data, length));
            }
        }

        /// <summary>'A' (Acknowledge): sends no data and reads no reply; the controller drops the
        /// message that the latest 'C' or 'L' reported.</summary>
        public void Acknowledge()
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.Acknowledge(ref address, Live()));
            }
        }

        /// <summary>'t' (StatisticalMsg): sends no data; returns the reply's three records, each a
        /// 16-bit counter (low byte first on the wire) and an 8-bit one.</summary>
        public Statistics Statistics()
        {
            lock (sync) {
                StatRecord stat1, stat2, stat3;
                TalvexException.Check(NativeMethods.StatisticalMsg(ref address, out stat1, out stat2, out stat3, out statusFlags, Live()));
                return new Statistics(stat1, stat2, stat3);
            }
        }

        /// <summary>'u' (ClearStatisticalMsg): sends no data; the controller clears its statistics.</summary>
        public void ClearStatistics()
        {
            lock (sync) {
                TalvexException.Check(NativeMethods.ClearStatisticalMsg(ref address, out statusFlags, Live()));
            }
        }

        /// <summary>Sends nothing (GetActiveData): returns the raw bytes waiting on the link, on a network
        /// link those arriving within 1 s. Throws NoDataException (serial: nothing waiting; network:
        /// connection closed) or CommException (network: nothing within 1 s).</summary>
        public byte[] ActiveData()
        {
            var buffer = new byte[IsSerial ? Sizes.ActiveDataSerial : Sizes.ActiveDataNet];
            lock (sync) {
                int length;
                TalvexException.Check(NativeMethods.GetActiveData(buffer, out length, Live()));
                return Take(buffer, length);
            }
        }

        /// <summary>Yields every tag and EAS message as it comes, each acknowledged ('A') once read.
        /// Polls 'C' then 'L', and sleeps intervalMs whenever neither had a message.</summary>
        public IEnumerable<PortalMessage> Watch(int intervalMs)
        {
            while (true) {
                TagMessage tag = TagMessage();
                if (tag != null) {
                    Acknowledge();
                    yield return tag;
                }
                EasMessage eas = EasMessage();
                if (eas != null) {
                    Acknowledge();
                    yield return eas;
                }
                if (tag == null && eas == null) {
                    Thread.Sleep(intervalMs);
                }
            }
        }
    }
}
