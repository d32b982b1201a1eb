#!/usr/bin/env bash
# Redraws the file-type pictures (ImageMagick): a page with a folded corner and
# a coloured band carrying the format's short name, the colour by kind (photo,
# audio, video, document, archive, mail, code, data). Run by hand; the PNGs are
# committed.
set -euo pipefail
cd "$(dirname "$0")"
export PATH=/usr/bin:$PATH
mkdir -p Format

page() { # file colour label
  local points=13
  (( ${#3} > 3 )) && points=10
  (( ${#3} > 4 )) && points=8
  convert -size 48x48 xc:none \
    -fill '#fbfbfd' -stroke '#8a8a9c' -strokewidth 1.5 -draw 'polygon 9,2 31,2 40,11 40,46 9,46 9,2' \
    -fill '#d8d8e2' -draw 'polygon 31,2 31,11 40,11' \
    -stroke none -fill "$2" -draw 'rectangle 4,24 44,39' \
    -fill white -font DejaVu-Sans-Bold -pointsize "$points" -gravity north -annotate +0+25 "$3" \
    "Format/$1"
}

page AAC.png "#e07b24" AAC
page AIFF.png "#e07b24" AIFF
page ARW.png "#2e9e6a" ARW
page AU.png "#e07b24" AU
page AVI.png "#7a4fc4" AVI
page Bmp.png "#2e9e6a" BMP
page DIVX.png "#7a4fc4" DIVX
page DNG.png "#2e9e6a" DNG
page ERF.png "#2e9e6a" ERF
page Gif.png "#2e9e6a" GIF
page Jpg.png "#2e9e6a" JPG
page MCD.png "#2f7fd0" MCD
page MIDI.png "#e07b24" MIDI
page MKV.png "#7a4fc4" MKV
page MOI.png "#7a4fc4" MOI
page MOS.png "#2e9e6a" MOS
page MOV.png "#7a4fc4" MOV
page MP3.png "#e07b24" MP3
page MP4.png "#7a4fc4" MP4
page MPEG.png "#7a4fc4" MPEG
page MTS.png "#7a4fc4" MTS
page OGG.png "#e07b24" OGG
page OGM.png "#7a4fc4" OGM
page PAT.png "#2e9e6a" PAT
page PCT.png "#2e9e6a" PCT
page PSP.png "#2e9e6a" PSP
page Png_Logo.png "#2e9e6a" PNG
page RA.png "#e07b24" RA
page RAW.png "#2e9e6a" RAW
page RFL.png "#e07b24" RFL
page RM.png "#7a4fc4" RM
page RNS.png "#e07b24" RNS
page RPS.png "#e07b24" RPS
page Tif.png "#2e9e6a" TIF
page VOB.png "#7a4fc4" VOB
page WAV.png "#e07b24" WAV
page WMV.png "#7a4fc4" WMV
page XCF.png "#2e9e6a" XCF
page img_7z.png "#9a6a3a" 7Z
page img_ABD.png "#c0392b" ABD
page img_ACCDB.png "#c0392b" ACCDB
page img_ANI.png "#2e9e6a" ANI
page img_ANM.png "#7a4fc4" ANM
page img_ARJ.png "#9a6a3a" ARJ
page img_ASPX.png "#5f6f86" ASPX
page img_AVS.png "#7a4fc4" AVS
page img_CAB.png "#9a6a3a" CAB
page img_CAS.png "#c0392b" CAS
page img_CBK.png "#c0392b" CBK
page img_CDA.png "#e07b24" CDA
page img_CDR.png "#2e9e6a" CDR
page img_CHM.png "#5f6f86" CHM
page img_CLK.png "#5f6f86" CLK
page img_CPT.png "#2e9e6a" CPT
page img_CRW.png "#2e9e6a" CRW
page img_DBF.png "#c0392b" DBF
page img_DBX.png "#d4a017" DBX
page img_DCI.png "#2e9e6a" DCI
page img_DRW.png "#2f7fd0" DRW
page img_DS4.png "#2f7fd0" DS4
page img_DVM.png "#7a4fc4" DVM
page img_DWG.png "#2f7fd0" DWG
page img_EMF.png "#2e9e6a" EMF
page img_EML.png "#d4a017" EML
page img_EMLX.png "#d4a017" EMLX
page img_ENC.png "#e07b24" ENC
page img_FH.png "#2f7fd0" FH
page img_FLC.png "#7a4fc4" FLC
page img_FM3.png "#c0392b" FM3
page img_FMT.png "#c0392b" FMT
page img_FP.png "#c0392b" FP
page img_HLP.png "#5f6f86" HLP
page img_INDT.png "#2f7fd0" INDT
page img_ITL.png "#e07b24" ITL
page img_JSP.png "#5f6f86" JSP
page img_KDC.png "#2e9e6a" KDC
page img_LZA.png "#9a6a3a" LZA
page img_M3D.png "#e07b24" M3D
page img_MDB.png "#c0392b" MDB
page img_MHT.png "#d4a017" MHT
page img_MHTML.png "#d4a017" MHTML
page img_MNG.png "#2e9e6a" MNG
page img_MRW.png "#2e9e6a" MRW
page img_MSP.png "#2e9e6a" MSP
page img_MUS.png "#e07b24" MUS
page img_MXF.png "#7a4fc4" MXF
page img_NEF.png "#2e9e6a" NEF
page img_NSF.png "#d4a017" NSF
page img_NTF.png "#d4a017" NTF
page img_ORF.png "#2e9e6a" ORF
page img_PCX.png "#2e9e6a" PCX
page img_PEF.png "#2e9e6a" PEF
page img_PGM.png "#2e9e6a" PGM
page img_PHP.png "#5f6f86" PHP
page img_PMD.png "#2f7fd0" PMD
page img_PPM.png "#2e9e6a" PPM
page img_PS.png "#2f7fd0" PS
page img_PST.png "#d4a017" PST
page img_PhotoLibrary.png "#2e9e6a" LIB
page img_Ptf.png "#2f7fd0" PTF
page img_QDF.png "#c0392b" QDF
page img_QSD.png "#c0392b" QSD
page img_QT.png "#7a4fc4" QT
page img_RAF.png "#2e9e6a" RAF
page img_RPM.png "#9a6a3a" RPM
page img_SCR.png "#5f6f86" SCR
page img_SDW.png "#2f7fd0" SDW
page img_SHW.png "#2f7fd0" SHW
page img_SMJPEG.png "#7a4fc4" SMJPEG
page img_SR2.png "#2e9e6a" SR2
page img_TAR.png "#9a6a3a" TAR
page img_VD.png "#2f7fd0" VD
page img_VWX.png "#2f7fd0" VWX
page img_WK1.png "#c0392b" WK1
page img_WK3.png "#c0392b" WK3
page img_WK4.png "#c0392b" WK4
page img_WMF.png "#2e9e6a" WMF
page img_WP.png "#2f7fd0" WP
page img_WPD.png "#2f7fd0" WPD
page img_WPG.png "#2e9e6a" WPG
page img_X3F.png "#2e9e6a" X3F
page img_ai.png "#2f7fd0" AI
page img_bz2.png "#9a6a3a" BZ2
page img_c.png "#5f6f86" C
page img_cwk.png "#2f7fd0" CWK
page img_doc.png "#2f7fd0" DOC
page img_eps.png "#2f7fd0" EPS
page img_fla.png "#7a4fc4" FLA
page img_flv.png "#7a4fc4" FLV
page img_hqx.png "#9a6a3a" HQX
page img_html.png "#5f6f86" HTML
page img_ics.png "#c0392b" ICS
page img_indd.png "#2f7fd0" INDD
page img_mail.png "#d4a017" MAIL
page img_nbp.png "#c0392b" NBP
page img_pdf.png "#2f7fd0" PDF
page img_psd.png "#2f7fd0" PSD
page img_qbb.png "#c0392b" QBB
page img_qxp.png "#2f7fd0" QXP
page img_rar.png "#9a6a3a" RAR
page img_rtf.png "#2f7fd0" RTF
page img_scpt.png "#5f6f86" SCPT
page img_sit.png "#9a6a3a" SIT
page img_sitx.png "#9a6a3a" SITX
page img_swf.png "#7a4fc4" SWF
page img_tax.png "#c0392b" TAX
page img_zip.png "#9a6a3a" ZIP
