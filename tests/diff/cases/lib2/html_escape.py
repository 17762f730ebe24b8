# html: escape with and without quotes; unescape of named, numeric, legacy and invalid references.
import html
print(html.escape("<a href=\"x\">Tom & 'Jerry'</a>"), html.escape("<b>\"q\"</b>", quote=False))
for s in ["&lt;p&gt; &amp;amp; &quot;hi&quot; &#39;", "&copy 2024 &reg;", "&#x41;&#66;&#x1F600;", "&#0; &#x80; &#xD800; &#1114112;",
          "&eacute;t&eacute; &nbsp;|", "&notareference; & alone &;", "&ampx &ltx", "AT&amp;T &euro;100 &mdash; &hellip;", "&#65", "no refs"]:
    print(repr(html.unescape(s).replace("\xa0", "<nbsp>").replace("\x80", "<x80>")))
